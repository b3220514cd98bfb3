#!/usr/bin/env bash
# Takes the screenshots of the main window at 100 % and 200 %: a room with a send running below
# its history cards ("room"), and the device list with its badges next to the welcome page
# ("list"), from a database the demo program fills.
#   docs/screenshots/take-rooms.sh [BUILD_DIR]
# Needs a built trovanti-room-demo, the desktop-shot tool and imagemagick.
set -euo pipefail
. "$(dirname "$0")/lib.sh" roomshots "${1:-}"

room_home() {
  fresh_home "$1"
  # The services the client calls at start are on a closed loopback port.
  local closed
  closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  export TROVANTI_API_URL=http://127.0.0.1:$closed/api/v1/ TROVANTI_PUSH_URL=http://127.0.0.1:$closed/push/v1/
}

for scale in 1 2; do
  size=1600x1000
  # 200 % on the same screen: the windows must fit it (device-independent 800 x 500).
  suffix=$([[ $scale == 2 ]] && echo "@200" || echo "")
  for scene in room list; do
    out="$here/rooms-$scene$suffix.png"
    for attempt in 1 2 3; do
      room_home "$scene$scale-$attempt"
      "$shot" --scale "$scale" --size "$size" --wait 6 "$work/$scene.png" -- \
        "$build/tests/app/trovanti-room-demo" "$scene" >/dev/null
      trim "$work/$scene.png" "$out" 2>/dev/null || true
      [[ $(identify -format '%w' "$out" 2>/dev/null || echo 0) -gt 50 ]] && break
    done
  done
done
ls -1 "$here"/rooms-*.png
