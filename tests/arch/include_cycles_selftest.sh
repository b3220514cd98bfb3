#!/bin/sh
# include_cycles_selftest.sh SCRIPT: the circle check finds a circle through three modules (a
# header and a source), passes a tree without one, and fails on a folder that is missing or holds
# no sources.
set -u
check=$1
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/app/ui/shell" "$tmp/app/ui/kit" "$tmp/app/core" "$tmp/empty"
printf '#include "ui/kit/popup.h"\n' >"$tmp/app/ui/shell/window.h"
printf '#include "ui/shell/window.h"\n' >"$tmp/app/ui/shell/window.cpp"
printf '#include <QDialog>\n#include "core/closer.h"\n' >"$tmp/app/ui/kit/popup.h"
printf '#include "core/closer.h"\n' >"$tmp/app/core/closer.cpp"
printf '#pragma once\n' >"$tmp/app/core/closer.h"
status=0
python3 "$check" "$tmp" "$tmp/app" >/dev/null || { echo "a tree without a circle failed"; status=1; }
# The closer now reaches back up to the window: window -> popup -> closer -> window.
printf '#include "../ui/shell/window.h"\n' >>"$tmp/app/core/closer.cpp"
out=$(python3 "$check" "$tmp" "$tmp/app")
[ $? -eq 1 ] || { echo "a circle was not found"; status=1; }
echo "$out" | grep -q 'app/core/closer' || { echo "the circle found does not name the closer: $out"; status=1; }
python3 "$check" "$tmp" "$tmp/app" "$tmp/missing" >/dev/null 2>&1
[ $? -eq 2 ] || { echo "a missing folder was not refused"; status=1; }
python3 "$check" "$tmp" "$tmp/empty" >/dev/null 2>&1
[ $? -eq 2 ] || { echo "a folder without sources was not refused"; status=1; }
exit $status
