#!/usr/bin/env bash
# Takes the screenshots of the main window at 100 % and 200 %: a room with a send running below
# its history cards ("room"), and the device list with its badges next to the welcome page
# ("list"), from a database the demo program fills.
#   docs/screenshots/take-rooms.sh [BUILD_DIR]
# Needs a built trovanti-room-demo, the desktop-shot tool and imagemagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
shot=${DESKTOP_SHOT:-/work/shared/tools/desktop-shot}
work=$(mktemp -d /tmp/trovanti-roomshots-XXXXXX)
trap 'rm -rf "$work"' EXIT

fresh_home() {
  local home=$work/home-$1
  rm -rf "$home"
  mkdir -p "$home/data/Kalvex/Trovanti/config" "$home/run" "$home/Downloads"
  chmod 700 "$home/run"
  printf '[General]\nPROFILE=%s\n' "Mina Park" > "$home/data/Kalvex/Trovanti/config/config.ini"
  export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
  export TROVANTI_ANALYTICS_URL= TMPDIR=$home
  # The services the client calls at start are on a closed loopback port.
  local closed
  closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  export TROVANTI_API_URL=http://127.0.0.1:$closed/api/v1/ TROVANTI_PUSH_URL=http://127.0.0.1:$closed/push/v1/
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
  for scene in room list; do
    out="$here/rooms-$scene$suffix.png"
    for attempt in 1 2 3; do
      fresh_home "$scene$scale-$attempt"
      "$shot" --scale "$scale" --size "$size" --wait 6 "$work/$scene.png" -- \
        "$build/tests/app/trovanti-room-demo" "$scene" >/dev/null
      crop "$work/$scene.png" "$out" 2>/dev/null || true
      [[ $(identify -format '%w' "$out" 2>/dev/null || echo 0) -gt 50 ]] && break
    done
  done
done
ls -1 "$here"/rooms-*.png
