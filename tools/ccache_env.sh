# Sourced by the build scripts after they set $root: ccache settings that
# let a fresh build folder, and a checkout in another folder, reuse what
# earlier builds compiled (the cache itself stays in ~/.cache/ccache,
# outside the work tree). ccache keys a compile with debug information by
# its working folder, and every compile names the sources by absolute
# paths; both are left out of the key or made relative to the checkout.
export CCACHE_NOHASHDIR=true
export CCACHE_BASEDIR="$root"
