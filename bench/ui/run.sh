#!/usr/bin/env bash
# Start-up of the desktop client against a bare Qt Widgets window started the same way in the same
# run, on a private Xvfb display: time from starting the program to its window's first paint, and
# the resident memory once idle.
#   bash bench/ui/run.sh [RUNS]      (5 runs of each, medians; the first run of each is a warm-up)
# Targets: start at most 2 x the bare window, idle memory at most 2 x.
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS=${1:-5}
IDLE_S=${IDLE_S:-3}
. bench/lib.sh
echo "bench: building trovanti and bench_ui_bare"
bench_build trovanti bench_ui_bare
APP="$BUILD_DIR/app/trovanti"
BARE="$BUILD_DIR/bench/ui/bench_ui_bare"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovanti-bench-ui-XXXXXX")
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  nginx_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for n in $(seq 150 199); do [ -e /tmp/.X$n-lock ] || { DISP=:$n; break; }; done
Xvfb "$DISP" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 & XVFB_PID=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${DISP#:}" ] && break; sleep 0.05; done
export DISPLAY=$DISP QT_QPA_PLATFORM=xcb

# The client's own home: settings with the file log on (the first paint is logged there), the
# service addresses on a closed loopback port and analytics off, so nothing leaves the machine.
HOME_DIR=$WORK/home
mkdir -p "$HOME_DIR/data/Kalvex/Trovanti/config" "$HOME_DIR/run"
chmod 700 "$HOME_DIR/run"
printf '[General]\nFILELOG=true\nPROFILE=Bench\n' > "$HOME_DIR/data/Kalvex/Trovanti/config/config.ini"
LOG="$HOME_DIR/data/Kalvex/Trovanti/log/snd_0.log"
CLOSED_PORT=$(free_port)

# run_once KIND: starts one program, waits for its first paint, lets it idle and reads its RSS;
# prints "MS RSS_KIB".
run_once() {
  local kind=$1 report pid t0 t1 rss
  if [ "$kind" = app ]; then
    report=$LOG
    rm -f "$HOME_DIR/data/Kalvex/Trovanti/log/"snd_*.log
    t0=$(now)
    HOME=$HOME_DIR XDG_DATA_HOME=$HOME_DIR/data XDG_CONFIG_HOME=$HOME_DIR/config XDG_RUNTIME_DIR=$HOME_DIR/run \
      TROVANTI_API_URL=http://127.0.0.1:$CLOSED_PORT/api/v1/ TROVANTI_PUSH_URL=http://127.0.0.1:$CLOSED_PORT/push/v1/ \
      TROVANTI_ANALYTICS_URL= "$APP" >"$WORK/app.out" 2>&1 &
  else
    report=$WORK/bare.report
    rm -f "$report"
    t0=$(now)
    "$BARE" "$report" >/dev/null 2>&1 &
  fi
  pid=$!
  local waited=0
  until grep -qs "first paint" "$report"; do
    sleep 0.002
    waited=$((waited + 1))
    if [ $waited -gt 15000 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "bench: $kind never painted" >&2
      cat "$WORK/app.out" >&2 2>/dev/null || true
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
  done
  t1=$(now)
  sleep "$IDLE_S"
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" -v r="$rss" 'BEGIN { printf "%.1f %d\n", (b - a) * 1000, r }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$WORK/app.txt"; : > "$WORK/bare.txt"
run_once app >/dev/null; run_once bare >/dev/null   # warm-up: page cache, fonts, the settings' first start
for i in $(seq "$RUNS"); do
  # Alternating, so both see the same machine from moment to moment.
  run_once app >> "$WORK/app.txt"
  run_once bare >> "$WORK/bare.txt"
done
APP_MS=$(cut -d' ' -f1 "$WORK/app.txt" | median)
BARE_MS=$(cut -d' ' -f1 "$WORK/bare.txt" | median)
APP_KIB=$(cut -d' ' -f2 "$WORK/app.txt" | median)
BARE_KIB=$(cut -d' ' -f2 "$WORK/bare.txt" | median)
echo "bench: $RUNS runs of each ($BUILD_TYPE), medians"
echo "bench: start to first paint: trovanti ${APP_MS} ms, bare window ${BARE_MS} ms"
echo "bench: idle RSS:             trovanti $((APP_KIB / 1024)) MiB, bare window $((BARE_KIB / 1024)) MiB"
awk -v a="$APP_MS" -v b="$BARE_MS" 'BEGIN { printf "start ratio (target <= 2.0): %.2f\n", a / b }'
awk -v a="$APP_KIB" -v b="$BARE_KIB" 'BEGIN { printf "idle memory ratio (target <= 2.0): %.2f\n", a / b }'
