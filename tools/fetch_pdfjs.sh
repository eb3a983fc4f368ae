#!/bin/sh
# Fetches the PDF.js library (npm pdfjs-dist, at the pinned version below)
# that the PDF reader's viewer page is built on, and copies the parts the
# page loads into DEST:
#
#   tools/fetch_pdfjs.sh DEST
#
#   DEST/pdf.min.js         the library (its legacy build, which runs on the
#                           browser engine of Debian's Qt WebEngine)
#   DEST/pdf.worker.min.js  its parsing worker
#   DEST/LICENSE            the library's licence
#   DEST/cmaps, DEST/standard_fonts  character maps and the standard fonts
#                           for documents that do not embed theirs
#
# The package tarball comes from the npm registry (npm pack; no package code
# runs) into build/downloads, the cache tools/build_data.sh uses too, so a
# second run needs no network. The tarball must match the pinned SHA-512
# (tools/npm_fetch.sh). The build runs this when DEST is missing.
set -eu
. "$(dirname "$0")/npm_fetch.sh"

[ $# -eq 1 ] || { echo "usage: fetch_pdfjs.sh DEST" >&2; exit 2; }
dest="$1"
npm_fetch fetch_pdfjs.sh pdfjs-dist 3.11.174 \
  4dd4d93dfd6dad9f3f505bb90b1fc65c1ec664cdf42d3fb059435fb22e81abc78f2e76fec2834ab43ca62369b165806931ba27345a8a9a2cfaf380c87e777c74
mkdir -p "$dest"
cp "$npm_dir/package/legacy/build/pdf.min.js" "$npm_dir/package/legacy/build/pdf.worker.min.js" "$dest/"
cp "$npm_dir/package/LICENSE" "$dest/LICENSE"
rm -rf "$dest/cmaps" "$dest/standard_fonts"
cp -R "$npm_dir/package/cmaps" "$npm_dir/package/standard_fonts" "$dest/"
