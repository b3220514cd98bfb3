#!/bin/sh
# ui_rooms.sh UI_DIR FOLDER...: fails when a feature folder of the screens is missing or when more
# than six source files are left at the top of UI_DIR, outside every folder.
set -u
ui=$1
shift
[ -d "$ui" ] || { echo "ui_rooms: no folder $ui" >&2; exit 2; }
status=0
for folder in "$@"; do
    [ -d "$ui/$folder" ] || { echo "no folder $ui/$folder"; status=1; }
done
top=$(find "$ui" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) | wc -l)
if [ "$top" -gt 6 ]; then
    echo "$top source files at the top of $ui (at most 6):"
    find "$ui" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \)
    status=1
fi
exit $status
