#!/usr/bin/env bash
# Takes the screenshots of the settings dialog (each page, signed in against a local service) and
# of the sign-in and sign-up dialogs, at 100 % and 200 %.
#   docs/screenshots/take-settings.sh [BUILD_DIR]
# Needs a built trovanti-settings-demo and trovanti-service, the desktop-shot tool and
# imagemagick.
set -euo pipefail
. "$(dirname "$0")/lib.sh" settingshots "${1:-}"

start_service
export TROVANTI_API_URL=http://127.0.0.1:$port/api/v1/

take() {
  local name=$1 scale=$2 size=$3 out=$4
  shift 4
  for attempt in 1 2 3; do
    fresh_home "$name$scale-$attempt" $'NOTIPOPUP=true\n'
    "$shot" --scale "$scale" --size "$size" --wait 6 "$work/$name.png" -- "$@" >/dev/null
    trim "$work/$name.png" "$out" 2>/dev/null || true
    [[ $(identify -format '%w' "$out" 2>/dev/null || echo 0) -gt 50 ]] && return 0
  done
  echo "take-settings: $name at ${scale}x stayed black" >&2
  return 1
}

# A picture for the editor: a landscape with sky, sun and hills.
picture=$work/landscape.png
convert -size 900x600 gradient:'#7ec8f2'-'#fdf3d8' \
  -fill '#ffd25a' -draw 'circle 640,170 640,230' \
  -fill '#5aa469' -draw 'ellipse 250,620 420,220 180,360' \
  -fill '#3d7f52' -draw 'ellipse 720,640 380,200 180,360' "$picture"

n=0
for scale in 1 2; do
  size=1600x1000
  # 200 % on the same screen: the windows must fit it (device-independent 800 x 500).
  suffix=$([[ $scale == 2 ]] && echo "@200" || echo "")
  for page in profile preference information delete; do
    n=$((n + 1))
    take "settings-$page" $scale $size "$here/settings-$page$suffix.png" \
      "$build/tests/app/trovanti-settings-demo" $page "mina$n@example.com" "demo-password-$n"
  done
  for dialog in login signup; do
    take "settings-$dialog" $scale $size "$here/settings-$dialog$suffix.png" \
      "$build/tests/app/trovanti-settings-demo" $dialog
  done
  take settings-editor $scale $size "$here/settings-editor$suffix.png" \
    "$build/tests/app/trovanti-settings-demo" editor "$picture"
done
ls -1 "$here"/settings-*.png
