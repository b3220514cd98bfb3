#!/usr/bin/env bash
# Takes the screenshots of the cards at 100 % and 200 %: a history card with its file list open
# (and a failed send that can be sent again), a notification card, an expired one, and a live
# card in the middle of a transfer.
#   docs/screenshots/take-cards.sh [BUILD_DIR]
# Needs a built trovanti-card-demo, the desktop-shot tool and imagemagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
shot=${DESKTOP_SHOT:-/work/shared/tools/desktop-shot}
work=$(mktemp -d /tmp/trovanti-cardshots-XXXXXX)
trap 'rm -rf "$work"' EXIT

fresh_home() {
  local home=$work/home-$1
  rm -rf "$home"
  mkdir -p "$home/data/Kalvex/Trovanti/config" "$home/run" "$home/Downloads"
  chmod 700 "$home/run"
  printf '[General]\nPROFILE=%s\n' "Mina Park" > "$home/data/Kalvex/Trovanti/config/config.ini"
  export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
  export TROVANTI_ANALYTICS_URL= TMPDIR=$home
}

# The window alone, cut from the screen.
crop() {
  local in=$1 out=$2 h
  h=$(identify -format '%h' "$in")
  convert "$in" -crop "x$((h - 32))+0+0" +repage -fuzz 1% -trim +repage -bordercolor black -border 1 "$out"
}

for scale in 1 2; do
  size=1600x1000
  [[ $scale == 2 ]] && size=2400x1600
  suffix=$([[ $scale == 2 ]] && echo "@200" || echo "")
  for scene in history notification expired live; do
    out="$here/cards-$scene$suffix.png"
    for attempt in 1 2 3; do
      fresh_home "$scene$scale-$attempt"
      "$shot" --scale "$scale" --size "$size" --wait 6 "$work/$scene.png" -- \
        "$build/tests/app/trovanti-card-demo" "$scene" >/dev/null
      crop "$work/$scene.png" "$out" 2>/dev/null || true
      [[ $(identify -format '%w' "$out" 2>/dev/null || echo 0) -gt 50 ]] && break
    done
  done
done
ls -1 "$here"/cards-*.png
