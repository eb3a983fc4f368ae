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
# second run needs no network. The tarball must match the pinned SHA-512;
# one that does not is removed and nothing is copied. The build runs this
# when DEST is missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cache="${TAVIX_DOWNLOADS_DIR:-${TAVIX_BUILD_DIR:-$root/build}/downloads}"
pkg=pdf-lib
version=1.17.1
sha512=57f9a9c890284ec3787273f7d6f734c1f340d7ea76d1ebeaaa76a9d0a2e8454374624fe9df0379d83384b0be2804570b75befa865a4a3edcc9220a3aee3fd72f

[ $# -eq 1 ] || { echo "usage: fetch_pdflib.sh DEST" >&2; exit 2; }
dest="$1"

tgz="$cache/$pkg-$version.tgz"
dir="$cache/$pkg-$version"
mkdir -p "$cache"
if [ ! -s "$tgz" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "fetch_pdflib.sh: npm is missing; run tools/install_deps.sh --npm" >&2
    exit 1
  fi
  (cd "$cache" && npm pack --silent --ignore-scripts "$pkg@$version" >/dev/null)
  [ -s "$tgz" ] || { echo "fetch_pdflib.sh: npm pack gave no $tgz" >&2; exit 1; }
fi
actual=$(sha512sum "$tgz" | cut -d' ' -f1)
if [ "$actual" != "$sha512" ]; then
  echo "fetch_pdflib.sh: $tgz does not match the pinned checksum; removed" >&2
  rm -f "$tgz"
  exit 1
fi
if [ ! -f "$dir/.unpacked" ] || [ "$tgz" -nt "$dir/.unpacked" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  tar -xzf "$tgz" -C "$dir" --no-same-owner
  touch "$dir/.unpacked"
fi
mkdir -p "$dest"
cp "$dir/package/dist/pdf-lib.min.js" "$dest/"
cp "$dir/package/LICENSE.md" "$dest/LICENSE.md"
