# Shared by the take*.sh scripts, sourced after `set -euo pipefail` as
#   . "$(dirname "$0")/lib.sh" NAME "${1:-}"
# Sets here (this folder), build (the build folder given, else ../../build), shot (the desktop-shot
# tool) and work (a temporary folder, removed at exit after the local service is stopped).
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${2:-$here/../../build}" && pwd)
shot=${DESKTOP_SHOT:-/work/shared/tools/desktop-shot}
work=$(mktemp -d "/tmp/trovanti-$1-XXXXXX")
service_pid=
shot_cleanup() {
  [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap shot_cleanup EXIT

# fresh_home KEY [LINES]: a home of its own with a profile name (and LINES more settings), so that
# nothing of the user's settings shows or changes.
fresh_home() {
  local home=$work/home-$1
  rm -rf "$home"
  mkdir -p "$home/data/Kalvex/Trovanti/config" "$home/run" "$home/Downloads"
  chmod 700 "$home/run"
  printf '[General]\nPROFILE=%s\n%s' "Mina Park" "${2:-}" > "$home/data/Kalvex/Trovanti/config/config.ini"
  export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
  export TROVANTI_ANALYTICS_URL= TMPDIR=$home
}

# trim IN OUT: cuts the black desktop away around what is shown (the panel at the bottom
# excluded); a black edge of the picture itself (a toast's border) is put back.
trim() {
  local in=$1 out=$2 h
  h=$(identify -format '%h' "$in")
  convert "$in" -crop "x$((h - 32))+0+0" +repage -fuzz 1% -trim +repage -bordercolor black -border 1 "$out"
}

# start_service: a local trovanti-service on a free loopback port ($port), stopped at exit.
start_service() {
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$work/service"
  "$build/service/trovanti-service" --bind 127.0.0.1 --port "$port" --partner-port 0 \
    --data-dir "$work/service" 2>"$work/service.log" &
  service_pid=$!
  sleep 1
}
