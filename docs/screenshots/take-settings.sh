#!/usr/bin/env bash
# Takes the screenshots of the settings dialog (each page, signed in against a local service) and
# of the sign-in and sign-up dialogs, at 100 % and 200 %.
#   docs/screenshots/take-settings.sh [BUILD_DIR]
# Needs a built trovanti-settings-demo and trovanti-service, the desktop-shot tool and
# imagemagick.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
shot=${DESKTOP_SHOT:-/work/shared/tools/desktop-shot}
work=$(mktemp -d /tmp/trovanti-settingshots-XXXXXX)
service_pid=
cleanup() {
  [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fresh_home() {
  local home=$work/home-$1
  rm -rf "$home"
  mkdir -p "$home/data/Kalvex/Trovanti/config" "$home/run" "$home/Downloads"
  chmod 700 "$home/run"
  printf '[General]\nPROFILE=%s\nNOTIPOPUP=true\n' "Mina Park" > "$home/data/Kalvex/Trovanti/config/config.ini"
  export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
  export TROVANTI_ANALYTICS_URL=
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/service"
"$build/service/trovanti-service" --bind 127.0.0.1 --port "$port" --partner-port 0 \
  --data-dir "$work/service" 2>"$work/service.log" &
service_pid=$!
sleep 1
export TROVANTI_API_URL=http://127.0.0.1:$port/api/v1/

trim() {
  local in=$1 out=$2 h
  h=$(identify -format '%h' "$in")
  convert "$in" -crop "x$((h - 32))+0+0" +repage -fuzz 1% -trim +repage -bordercolor black -border 1 "$out"
}

take() {
  local name=$1 scale=$2 size=$3 out=$4
  shift 4
  for attempt in 1 2 3; do
    fresh_home "$name$scale-$attempt"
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
  [[ $scale == 2 ]] && size=2400x1600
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
