#!/usr/bin/env bash
# Takes the screenshots of the send and receive windows at 100 % and 200 %: the send window empty
# and with files, the waiting window with a real key and its QR code (the client started with
# files to send, against a local service), the key-entry dialog and the partner terms.
#   docs/screenshots/take-send.sh [BUILD_DIR]
# Needs a built trovanti, trovanti-send-demo and trovanti-service, the desktop-shot tool and
# imagemagick.
set -euo pipefail
. "$(dirname "$0")/lib.sh" sendshots "${1:-}"

# Sample files to send.
files=$work/files
mkdir -p "$files/Holiday 2026/raw"
head -c 3481234 /dev/zero > "$files/Quarterly report.pdf"
head -c 84211 /dev/zero > "$files/notes.txt"
head -c 1843200 /dev/zero > "$files/Holiday 2026/beach.jpg"
head -c 9000000 /dev/zero > "$files/Holiday 2026/raw/IMG_0412.CR2"

# A local service, so the waiting window shows a real key.
start_service
export TROVANTI_API_URL=http://127.0.0.1:$port/api/v1/

# One scene; a display that came up too late leaves a black picture, so it is taken again.
take() {
  local name=$1 scale=$2 size=$3 out=$4
  shift 4
  for attempt in 1 2 3; do
    fresh_home "$name$scale-$attempt"
    "$shot" --scale "$scale" --size "$size" --wait 6 "$work/$name.png" -- "$@" >/dev/null
    trim "$work/$name.png" "$out" 2>/dev/null || true
    [[ $(identify -format '%w' "$out" 2>/dev/null || echo 0) -gt 50 ]] && return 0
  done
  echo "take-send: $name at ${scale}x stayed black" >&2
  return 1
}

for scale in 1 2; do
  size=1600x1000
  # 200 % on the same screen: the windows must fit it (device-independent 800 x 500).
  suffix=$([[ $scale == 2 ]] && echo "@200" || echo "")
  for scene in send-empty send-files receive terms; do
    take $scene $scale $size "$here/$scene$suffix.png" "$build/tests/app/trovanti-send-demo" $scene \
      "$files/Quarterly report.pdf" "$files/notes.txt" "$files/Holiday 2026"
  done
  take waiting $scale $size "$here/waiting$suffix.png" \
    "$build/app/trovanti" --device "*" --files "$files/Quarterly report.pdf|$files/Holiday 2026"
done
ls -1 "$here"/send-*.png "$here"/waiting*.png "$here"/receive*.png "$here"/terms*.png
