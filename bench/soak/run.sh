#!/usr/bin/env bash
# The service under hostile load while real transfers run through it, all on loopback:
#   bash bench/soak/run.sh [SECONDS [IDLE [SLOW [BAD]]]]     defaults 60 s, 3000 idle, 500 slow, 30 bad
# Thousands of silent connections (reopened as the service closes them), connections that drip
# header lines, and senders of 2 MiB broken JSON bodies, next to two direct and two upload transfers
# of 64 MiB and a probe that makes a normal request every 100 ms. The reference is the same probe
# against the idle service, measured first in the same run.
# Exit status 1 when a transfer failed or delivered wrong bytes.
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_LOAD=${1:-60}
IDLE=${2:-3000}
SLOW=${3:-500}
BAD=${4:-30}
. bench/lib.sh
echo "bench: building bench_soak, bench_transfer and trovanti-service"
bench_build bench_soak bench_transfer trovanti-service
SOAK="$BUILD_DIR/bench/soak/bench_soak"
PAIR="$BUILD_DIR/bench/transfer/bench_transfer"
SERVICE_BIN="$BUILD_DIR/service/trovanti-service"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovanti-bench-soak-XXXXXX")
SERVICE_PID=""
cleanup() {
  if [ -n "$SERVICE_PID" ]; then kill "$SERVICE_PID" 2>/dev/null || true; wait "$SERVICE_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
ulimit -n "$(ulimit -Hn)"

PORT=$(free_port)
"$SERVICE_BIN" --bind 127.0.0.1 --port "$PORT" --partner-port 0 --data-dir "$WORK/service-data" \
  > "$WORK/service.out" 2> "$WORK/service.log" &
SERVICE_PID=$!
for _ in $(seq 150); do grep -q "listening on" "$WORK/service.out" && break; sleep 0.1; done
grep -q "listening on" "$WORK/service.out" || { echo "bench: trovanti-service did not start" >&2; exit 1; }
API="http://127.0.0.1:$PORT/api/v1/"

dd if=/dev/urandom of="$WORK/big.bin" bs=1M count=64 status=none
BIG_MD5=$(md5sum < "$WORK/big.bin" | cut -d' ' -f1)

echo "bench: reference, the probe alone for 5 s"
"$SOAK" "$PORT" "$SERVICE_PID" 5 0 0 0 > "$WORK/quiet.out"
echo "bench: ${SECONDS_LOAD} s of $IDLE idle, $SLOW slow connections and $BAD broken-JSON senders, with 4 transfers"
"$SOAK" "$PORT" "$SERVICE_PID" "$SECONDS_LOAD" "$IDLE" "$SLOW" "$BAD" > "$WORK/load.out" &
LOAD_PID=$!
sleep 3
OK=0
FAILED=0
PAIRS=()
for i in 1 2 3 4; do
  mode=$([ $((i % 2)) -eq 0 ] && echo upload || echo direct)
  mkdir -p "$WORK/recv_$i"
  "$PAIR" pair "$API" "$mode" "$WORK/recv_$i" "$WORK/big.bin" > "$WORK/pair_$i.out" 2> "$WORK/pair_$i.err" &
  PAIRS+=($!)
done
for i in 1 2 3 4; do
  if wait "${PAIRS[$((i - 1))]}" && [ "$(md5sum < "$WORK/recv_$i/big.bin" | cut -d' ' -f1)" = "$BIG_MD5" ]; then
    OK=$((OK + 1))
  else
    FAILED=1
    echo "bench: transfer $i failed: $(tail -3 "$WORK/pair_$i.err" | tr '\n' ' ')" >&2
  fi
done
wait "$LOAD_PID"
value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
echo
echo "load: $(grep -v service_peak "$WORK/load.out" | tr '\n' ' ')"
echo "quiet probe, worst answer: $(value "$WORK/quiet.out" worst_probe_ms) ms"
echo "figure: transfers $OK/4 complete and bit-exact; worst normal answer under load" \
  "$(value "$WORK/load.out" worst_probe_ms) ms (quiet $(value "$WORK/quiet.out" worst_probe_ms) ms)," \
  "$(value "$WORK/load.out" probe_failures) of $(value "$WORK/load.out" probes) probes failed;" \
  "service peak RSS $(awk -v k="$(value "$WORK/load.out" service_peak_rss_kib)" 'BEGIN { printf "%.1f", k / 1024 }') MiB"
exit "$FAILED"
