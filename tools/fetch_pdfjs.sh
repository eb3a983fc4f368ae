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
# second run needs no network. The build runs this when DEST is missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cache="${TAVIX_DOWNLOADS_DIR:-${TAVIX_BUILD_DIR:-$root/build}/downloads}"
pkg=pdfjs-dist
version=3.11.174

[ $# -eq 1 ] || { echo "usage: fetch_pdfjs.sh DEST" >&2; exit 2; }
dest="$1"

tgz="$cache/$pkg-$version.tgz"
dir="$cache/$pkg-$version"
mkdir -p "$cache"
if [ ! -s "$tgz" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "fetch_pdfjs.sh: npm is missing; run tools/install_deps.sh --npm" >&2
    exit 1
  fi
  (cd "$cache" && npm pack --silent --ignore-scripts "$pkg@$version" >/dev/null)
  [ -s "$tgz" ] || { echo "fetch_pdfjs.sh: npm pack gave no $tgz" >&2; exit 1; }
fi
if [ ! -f "$dir/.unpacked" ] || [ "$tgz" -nt "$dir/.unpacked" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  tar -xzf "$tgz" -C "$dir" --no-same-owner
  touch "$dir/.unpacked"
fi
mkdir -p "$dest"
cp "$dir/package/legacy/build/pdf.min.js" "$dir/package/legacy/build/pdf.worker.min.js" "$dest/"
cp "$dir/package/LICENSE" "$dest/LICENSE"
rm -rf "$dest/cmaps" "$dest/standard_fonts"
cp -R "$dir/package/cmaps" "$dir/package/standard_fonts" "$dest/"
