# Sourced by the build scripts after they set $root: ccache settings (the
# cache itself stays in ~/.cache/ccache, outside the work tree). ccache keys
# a compile with debug information by its working folder too, so that a
# fresh build folder would find nothing in the cache; the sources are named
# by absolute paths, so the folder can be left out. The checkout's folder is
# the base: paths under it (the sources, the include folders, the prefix
# map that names sources relative to it in assertion lines) enter the key
# relative to the build folder, so that another checkout of the same
# sources at another place finds the same entries.
export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR="$root"
