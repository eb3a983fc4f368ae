# Sourced by the build scripts after they set $root: ccache settings (the
# cache itself stays in ~/.cache/ccache, outside the work tree). ccache keys
# a compile with debug information by its working folder too, so that a
# fresh build folder would find nothing in the cache; the sources are named
# by absolute paths, so the folder can be left out. The checkout's own
# folder stays in the key: the assertion lines name sources relative to it
# through the compiler's prefix map, which needs the absolute paths.
export CCACHE_NOHASHDIR=true
