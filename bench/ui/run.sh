#!/usr/bin/env bash
# Start-up of the desktop client against a bare Qt Widgets window started the same way in the same
# run, on a private Xvfb display: time from starting the program to its window's first paint, and
# the resident memory once idle. The reference is the bare window without the X11 OpenGL
# integration, which the client does without; the bare window with it is shown for comparison.
#   bash bench/ui/run.sh [RUNS]      (7 runs of each, medians and spreads; a warm-up run first)
# Targets: start at most 2 x the bare window without OpenGL, idle memory at most 2 x.
set -euo pipefail
cd "$(dirname "$0")/../.."
RUNS=${1:-7}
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
  rm -rf "$WORK" "${RUN_DIR-}"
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
mkdir -p "$HOME_DIR/data/Kalvex/Trovanti/config"
# The runtime directory on tmpfs, as a desktop session has it (/run/user/UID): the single-instance
# lock file written there is flushed to disk on a disk-backed folder, which no session pays.
RUN_DIR=$(mktemp -d /dev/shm/trovanti-bench-run-XXXXXX 2>/dev/null || { mkdir -p "$HOME_DIR/run" && echo "$HOME_DIR/run"; })
chmod 700 "$RUN_DIR"
printf '[General]\nFILELOG=true\nPROFILE=Bench\n' > "$HOME_DIR/data/Kalvex/Trovanti/config/config.ini"
LOG="$HOME_DIR/data/Kalvex/Trovanti/log/snd_0.log"
CLOSED_PORT=$(free_port)

# The host of a virtual machine may take cold pages of the page cache back between two runs (this
# one reclaims proactively), and whichever program starts next then reads its libraries from disk.
# Every run starts with the files that the programs mapped in their warm-up read once more, so the
# runs compare the programs and not the host's reclaim.
warm_files() {
  [ -s "$WORK/mapped.txt" ] || return 0
  while read -r f; do cat "$f" > /dev/null 2>&1 || true; done < "$WORK/mapped.txt"
}

# run_once KIND: starts one program, waits for its first paint, lets it idle and reads its RSS;
# prints "MS RSS_KIB". With RECORD_MAPS set, also notes the files the program mapped.
run_once() {
  local kind=$1 report pid t0 t1 rss
  warm_files
  if [ "$kind" = app ]; then
    report=$LOG
    rm -f "$HOME_DIR/data/Kalvex/Trovanti/log/"snd_*.log
    t0=$(now)
    HOME=$HOME_DIR XDG_DATA_HOME=$HOME_DIR/data XDG_CONFIG_HOME=$HOME_DIR/config XDG_RUNTIME_DIR=$RUN_DIR \
      TROVANTI_API_URL=http://127.0.0.1:$CLOSED_PORT/api/v1/ TROVANTI_PUSH_URL=http://127.0.0.1:$CLOSED_PORT/push/v1/ \
      TROVANTI_ANALYTICS_URL= "$APP" >"$WORK/app.out" 2>&1 &
  else
    report=$WORK/bare.report
    rm -f "$report"
    local gl=${QT_XCB_GL_INTEGRATION-}
    [ "$kind" = bare-raster ] && gl=none
    t0=$(now)
    QT_XCB_GL_INTEGRATION=$gl "$BARE" "$report" >/dev/null 2>&1 &
  fi
  pid=$!
  # The program writes the wall clock of its first paint; polling gently keeps this loop from
  # taking the CPU from the program it times, and its own delay does not count.
  local waited=0
  until grep -qs "first paint at" "$report"; do
    sleep 0.02
    waited=$((waited + 1))
    if [ $waited -gt 1500 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "bench: $kind never painted" >&2
      cat "$WORK/app.out" >&2 2>/dev/null || true
      kill "$pid" 2>/dev/null || true
      exit 1
    fi
  done
  t1=$(sed -n 's/.*first paint at \([0-9.]*\).*/\1/p' "$report" | head -1)
  sleep "$IDLE_S"
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
  [ -z "${RECORD_MAPS-}" ] || awk '$6 ~ /^\// { print $6 }' "/proc/$pid/maps" >> "$WORK/mapped.txt"
  kill -TERM "$pid"; wait "$pid" 2>/dev/null || true
  awk -v a="$t0" -v b="$t1" -v r="$rss" 'BEGIN { printf "%.1f %d\n", (b - a) * 1000, r }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "min-max" of a column of numbers.
spread() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

: > "$WORK/app.txt"; : > "$WORK/bare.txt"; : > "$WORK/bare-raster.txt"
LOAD_BEFORE=$(load)
# Warm-up: page cache, fonts, the settings' first start, and the list of files to read before each run.
for kind in app bare bare-raster; do RECORD_MAPS=1 run_once "$kind" >/dev/null; done
sort -u -o "$WORK/mapped.txt" "$WORK/mapped.txt"
for i in $(seq "$RUNS"); do
  # Alternating, so all see the same machine from moment to moment.
  run_once app >> "$WORK/app.txt"
  run_once bare >> "$WORK/bare.txt"
  run_once bare-raster >> "$WORK/bare-raster.txt"
done
LOAD_AFTER=$(load)
col() { cut -d' ' -f"$2" "$WORK/$1.txt"; }
mib() { awk '{ printf "%d\n", $1 / 1024 }'; }
APP_MS=$(col app 1 | median)
BARE_MS=$(col bare 1 | median)
RASTER_MS=$(col bare-raster 1 | median)
APP_KIB=$(col app 2 | median)
BARE_KIB=$(col bare 2 | median)
RASTER_KIB=$(col bare-raster 2 | median)
# The ratio of each run against the reference run next to it.
paste -d' ' "$WORK/app.txt" "$WORK/bare-raster.txt" |
  awk '{ printf "%.2f %.2f\n", $1 / $3, $2 / $4 }' > "$WORK/ratios.txt"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
START=$(ratio "$APP_MS" "$RASTER_MS")
MEMORY=$(ratio "$APP_KIB" "$RASTER_KIB")
echo "bench: $RUNS runs of each ($BUILD_TYPE), medians (spread min-max)"
echo "bench: load average (1, 5, 15 min) before: $LOAD_BEFORE, after: $LOAD_AFTER; $(nproc) cores"
echo "bench: start to first paint: trovanti ${APP_MS} ms ($(col app 1 | spread))," \
  "bare window without OpenGL ${RASTER_MS} ms ($(col bare-raster 1 | spread))"
echo "bench: idle RSS: trovanti $(echo "$APP_KIB" | mib) MiB ($(col app 2 | mib | spread))," \
  "bare window without OpenGL $(echo "$RASTER_KIB" | mib) MiB ($(col bare-raster 2 | mib | spread))"
# For comparison only: the same bare window with the X11 OpenGL integration, which loads the GL
# driver stack at its first window; the client turns it off.
echo "bench: bare window with the OpenGL integration: ${BARE_MS} ms ($(col bare 1 | spread))," \
  "$(echo "$BARE_KIB" | mib) MiB; trovanti against it: start $(ratio "$APP_MS" "$BARE_MS")," \
  "idle memory $(ratio "$APP_KIB" "$BARE_KIB")"
echo "bench: single runs against the reference run beside them: start $(cut -d' ' -f1 "$WORK/ratios.txt" | spread)," \
  "idle memory $(cut -d' ' -f2 "$WORK/ratios.txt" | spread)"
echo "start ratio against the bare window without OpenGL (target <= 2.0): $START"
echo "idle memory ratio against the bare window without OpenGL (target <= 2.0): $MEMORY"
echo "against it: start $START, idle memory $MEMORY"
