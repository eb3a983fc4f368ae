#!/bin/sh
# Fetches pdf-lib (npm, at the pinned version and checksum below), which the
# PDF reader's viewer page uses to write annotations into the document it
# saves or prints, and copies the parts the page loads into DEST:
#
#   tools/fetch_pdflib.sh DEST
#
#   DEST/pdf-lib.min.js  the library as one script (its bundled build; it
#                        defines the global PDFLib)
#   DEST/LICENSE.md      the library's licence
#
# The package tarball comes from the npm registry (npm pack; no package code
# runs) into build/downloads, the cache tools/fetch_pdfjs.sh uses too, so a
# second run needs no network. The tarball must match the pinned SHA-512
# (tools/npm_fetch.sh). The build runs this when DEST is missing.
set -eu
. "$(dirname "$0")/npm_fetch.sh"

[ $# -eq 1 ] || { echo "usage: fetch_pdflib.sh DEST" >&2; exit 2; }
dest="$1"
npm_fetch fetch_pdflib.sh pdf-lib 1.17.1 \
  57f9a9c890284ec3787273f7d6f734c1f340d7ea76d1ebeaaa76a9d0a2e8454374624fe9df0379d83384b0be2804570b75befa865a4a3edcc9220a3aee3fd72f
mkdir -p "$dest"
cp "$npm_dir/package/dist/pdf-lib.min.js" "$dest/"
cp "$npm_dir/package/LICENSE.md" "$dest/LICENSE.md"
