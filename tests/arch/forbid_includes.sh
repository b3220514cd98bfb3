#!/bin/sh
# forbid_includes.sh REGEX DIR...: fails, listing the lines, when a file under DIR includes a header
# whose quoted or bracketed path matches REGEX. A missing DIR fails too, so a moved folder is noticed.
set -u
pattern=$1
shift
status=0
for dir in "$@"; do
    if [ ! -d "$dir" ]; then
        echo "forbid_includes: no folder $dir" >&2
        exit 2
    fi
    if grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$dir"; then
        status=1
    fi
done
exit $status
