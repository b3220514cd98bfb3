#!/bin/sh
# check_format.sh SOURCE_DIR: fails, naming the files, when clang-format (the project's .clang-format)
# would change a C++ file that git tracks.
set -u
cd "$1" || exit 2
if ! command -v clang-format >/dev/null 2>&1; then
    echo "check_format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
    exit 2
fi
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null) || files=$(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
[ -n "$files" ] || { echo "check_format: no source files found" >&2; exit 2; }
status=0
for f in $files; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
        echo "not formatted: $f (run: clang-format -i $f)"
        status=1
    fi
done
exit $status
