# Sourced by the build scripts after they set $root: ccache settings (the
# cache itself stays in ~/.cache/ccache, outside the work tree). ccache keys
# a compile with debug information by its working folder too, so that a
# fresh build folder would find nothing in the cache; the sources are named
# by absolute paths, so the folder can be left out. The checkout is the base
# folder: paths under it enter the key relative to the build folder, so
# that another checkout of the same sources in another place finds the same
# entries (the top CMakeLists.txt maps those relative source names in
# assertion lines back to the repository's).
export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR="$root"
