#!/bin/bash
# Checks that every .cpp and .h file of the repository is clang-format clean
# (the .clang-format at the root). Prints the files that drift from it and
# exits 1 when there is any; prints one summary line and exits 0 otherwise.
# The files are git's list in a checkout, else those a walk of the tree finds
# outside hidden folders and build/. CLANG_FORMAT names another binary.
set -uo pipefail

root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
clangFormat="${CLANG_FORMAT:-clang-format}"
cd "$root" || exit 2

if ! command -v "$clangFormat" >/dev/null; then
  echo "check_format: $clangFormat not found"
  exit 2
fi

files=()
if [ -e .git ]; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' 2>/dev/null)
fi
if [ "${#files[@]}" -eq 0 ]; then
  mapfile -d '' files < <(find . -mindepth 1 \( -name '.*' -o -name build \) -prune -o -type f \
                            \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0' | sort -z)
fi
if [ "${#files[@]}" -eq 0 ]; then
  echo "check_format: no .cpp or .h files under $root"
  exit 2
fi

# One clang-format run per batch of files, four at a time, each with its
# own log (their messages would interleave in one); a drifting place reads
# "FILE:LINE:COLUMN: error: code should be clang-formatted".
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export logs
printf '%s\0' "${files[@]}" |
  xargs -0 -n 32 -P 4 sh -c '"$0" --dry-run --Werror "$@" >/dev/null 2>"$(mktemp -p "$logs")"' \
    "$clangFormat"
status=$?
pattern='^(.*):[0-9]+:[0-9]+: (error|warning): code should be clang-formatted.*'
mapfile -t drift < <(cat "$logs"/* | sed -n -E "s/$pattern/\\1/p" | sort -u)
if [ "$status" -ne 0 ] && [ "${#drift[@]}" -eq 0 ]; then
  echo "check_format: $clangFormat failed:"
  cat "$logs"/*
  exit 2
fi

if [ "${#drift[@]}" -gt 0 ]; then
  echo "check_format: ${#drift[@]} of ${#files[@]} files drift from .clang-format" \
       "(clang-format -i FILE fixes one):"
  printf '  %s\n' "${drift[@]}"
  exit 1
fi
echo "check_format: all ${#files[@]} files are clang-format clean"
