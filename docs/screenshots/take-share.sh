#!/usr/bin/env bash
# Takes the screenshots of the shared-links pop-up at 100 % and 200 %: the client shares two sets
# of files for 24 hours against a local service and shows the two links with their expiry.
#   docs/screenshots/take-share.sh [BUILD_DIR]
# Needs a built trovanti-share-demo and trovanti-service, the desktop-shot tool and imagemagick.
set -euo pipefail
. "$(dirname "$0")/lib.sh" shareshots "${1:-}"

# Two sets of sample files to share.
files=$work/files
mkdir -p "$files/Trip photos"
head -c 2481234 /dev/urandom > "$files/Project plan.pdf"
head -c 48211 /dev/urandom > "$files/budget.xlsx"
for n in 1 2 3 4 5; do head -c $((600000 + n * 1000)) /dev/urandom > "$files/Trip photos/IMG_00$n.jpg"; done

start_service
export TROVANTI_API_URL=http://127.0.0.1:$port/api/v1/

take() {
  local scale=$1 size=$2 out=$3
  for attempt in 1 2 3; do
    fresh_home "share$scale-$attempt"
    "$shot" --scale "$scale" --size "$size" --wait 10 "$work/share.png" -- "$build/tests/app/trovanti-share-demo" \
      "$files/Project plan.pdf|$files/budget.xlsx" "$files/Trip photos" >/dev/null
    trim "$work/share.png" "$out" 2>/dev/null || true
    [[ $(identify -format '%w' "$out" 2>/dev/null || echo 0) -gt 50 ]] && return 0
  done
  echo "take-share: the screen stayed black at ${scale}x" >&2
  return 1
}

take 1 1600x1000 "$here/share-links.png"
take 2 2400x1600 "$here/share-links@200.png"
ls -1 "$here"/share-links*.png
