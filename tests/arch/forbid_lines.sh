#!/bin/sh
# forbid_lines.sh REGEX DIR...: fails, listing the lines, when a file under DIR has a line matching
# the extended REGEX. A missing DIR or a grep that cannot read fails too: a check that looks at
# nothing must not pass.
set -u
pattern=$1
shift
status=0
for dir in "$@"; do
    if [ ! -d "$dir" ]; then
        echo "forbid_lines: no folder $dir" >&2
        exit 2
    fi
    grep -rnE "$pattern" "$dir"
    case $? in
    0) status=1 ;;
    1) ;;
    *) echo "forbid_lines: cannot search $dir" >&2; exit 2 ;;
    esac
done
exit $status
