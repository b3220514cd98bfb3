#!/usr/bin/env bash
# Takes the screenshots of the cards at 100 % and 200 %: a history card with its file list open
# (and a failed send that can be sent again), a notification card, an expired one, and a live
# card in the middle of a transfer.
#   docs/screenshots/take-cards.sh [BUILD_DIR]
# Needs a built trovanti-card-demo, the desktop-shot tool and imagemagick.
set -euo pipefail
. "$(dirname "$0")/lib.sh" cardshots "${1:-}"

for scale in 1 2; do
  size=1600x1000
  # 200 % on the same screen: the windows must fit it (device-independent 800 x 500).
  suffix=$([[ $scale == 2 ]] && echo "@200" || echo "")
  for scene in history notification expired live; do
    out="$here/cards-$scene$suffix.png"
    for attempt in 1 2 3; do
      fresh_home "$scene$scale-$attempt"
      "$shot" --scale "$scale" --size "$size" --wait 6 "$work/$scene.png" -- \
        "$build/tests/app/trovanti-card-demo" "$scene" >/dev/null
      trim "$work/$scene.png" "$out" 2>/dev/null || true
      [[ $(identify -format '%w' "$out" 2>/dev/null || echo 0) -gt 50 ]] && break
    done
  done
done
ls -1 "$here"/cards-*.png
