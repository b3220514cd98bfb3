#!/usr/bin/env bash
# Loopback throughput of the byte channels against the reference (curl with nginx), one command:
#   bash bench/channels/run.sh [SIZE_MIB]          REPEAT=N rounds (default 5)
# Each round runs every case once, the reference next to the engine (curl GET, ActiveHttp GET, curl
# PUT, ActiveHttp PUT, many small files), so a noisy minute touches both sides of a ratio; the
# figures are the medians over the rounds.
set -euo pipefail
cd "$(dirname "$0")/../.."
SIZE_MIB=${1:-1024}
REPEAT=${REPEAT:-5}
. bench/lib.sh
bench_build bench_channels
BIN="$BUILD_DIR/bench/channels/bench_channels"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovanti-bench-XXXXXX")
cleanup() {
  nginx_stop
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "bench: creating ${SIZE_MIB} MiB source file"
mkdir -p "$WORK/www"
[ -f "${BENCH_SOURCE:-}" ] && cp "$BENCH_SOURCE" "$WORK/www/src.bin" || dd if=/dev/urandom of="$WORK/www/src.bin" bs=1M count="$SIZE_MIB" status=none
BYTES=$(stat -c %s "$WORK/www/src.bin")

nginx_start "$WORK/www"
# Median of the values given; empty ones (failed runs) do not count.
median() { printf '%s\n' "$@" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
engine() { # engine CASE NAME: one case of bench_channels, prints the value of NAME (nothing if it failed)
  if ! "$BIN" "$WORK/www/src.bin" "$WORK" "$(free_port)" 2000 "$1" > "$WORK/engine.out" 2> "$WORK/engine.err"; then
    echo "bench: the $1 case failed: $(tail -3 "$WORK/engine.err" | tr '\n' ' ')" >&2
    touch "$WORK/failed"
  fi
  awk -v k="$2" '$1 == k { print $2 }' "$WORK/engine.out"
  awk '$1 == "rss_peak_kib" { print $2 }' "$WORK/engine.out" >> "$WORK/rss"
  rm -rf "$WORK/ostrel_get.bin" "$WORK/ostrel_put.bin" "$WORK/small"
}
CURL_GET=(); CURL_PUT=(); OSTREL_GET=(); OSTREL_PUT=(); MULTI=()
for i in $(seq "$REPEAT"); do
  echo "bench: round $i/$REPEAT"
  sync
  t0=$(now); curl -s -f -o "$WORK/curl_get.bin" "http://127.0.0.1:$NGINX_PORT/src.bin"; t1=$(now)
  CURL_GET+=("$(mbps "$BYTES" "$t0" "$t1")")
  rm -f "$WORK/curl_get.bin"
  sync
  OSTREL_GET+=("$(engine get ostrel_get_MBps)")
  sync
  t0=$(now); curl -s -f -o /dev/null -T "$WORK/www/src.bin" "http://127.0.0.1:$NGINX_PORT/up.bin"; t1=$(now)
  CURL_PUT+=("$(mbps "$BYTES" "$t0" "$t1")")
  rm -f "$WORK/www/up.bin"
  sync
  OSTREL_PUT+=("$(engine put ostrel_put_MBps)")
  MULTI+=("$(engine multi multi_files_per_s)")
  echo "  curl GET ${CURL_GET[-1]}, ActiveHttp GET ${OSTREL_GET[-1]}, curl PUT ${CURL_PUT[-1]}, ActiveHttp PUT ${OSTREL_PUT[-1]} MB/s; ${MULTI[-1]} small files/s"
done
G=$(median "${OSTREL_GET[@]}"); CG=$(median "${CURL_GET[@]}")
P=$(median "${OSTREL_PUT[@]}"); CP=$(median "${CURL_PUT[@]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print 0 }'; }

echo
echo "medians of $REPEAT interleaved rounds, ${SIZE_MIB} MiB"
echo "curl GET from nginx:        $CG MB/s"
echo "curl PUT to nginx:          $CP MB/s"
echo "ActiveHttp GET from server: $G MB/s"
echo "ActiveHttp PUT to server:   $P MB/s"
echo "ActiveMultiHttp 2000 x 16 KiB, 5 connections: $(median "${MULTI[@]}") files/s"
echo "peak RSS of the engine process: $(sort -n "$WORK/rss" | tail -1) KiB"
[ -f "$WORK/failed" ] && echo "some engine runs FAILED (see above); their rounds count without them"
echo "figure: ratio GET ostrel/curl $(ratio "$G" "$CG"), ratio PUT ostrel/curl $(ratio "$P" "$CP")"
