#!/usr/bin/env bash
# TLS against plain where the link, not the CPU, is the limit: direct and upload transfers through
# trovanti-service, sender and receiver as separate processes, on a loopback shaped to a network's
# rate inside a private network namespace (needs root for unshare and tc):
#   bash bench/transfer/shaped.sh [SIZE_MIB]     RATE="1000 2500" link rates in Mbit/s (1000)
#                                                REPEAT=N runs each case N times at each rate (5)
# On plain loopback the plain path is sendfile at several GB/s, so TLS there measures the cipher's
# CPU cost; a user's network moves 1 or 2.5 Gbit/s. A token bucket on the namespace's lo sets that
# rate for every connection (service API, relay and the peers' direct connections); curl fetching
# the same file from nginx over the same lo shows the rate the link really gives.
# Exit status 1 when any received byte was wrong or a transfer failed.
set -euo pipefail
SELF=$(readlink -f "$0")
cd "$(dirname "$SELF")/../.."
SIZE_MIB=${1:-256}
RATE=${RATE:-1000}
REPEAT=${REPEAT:-5}
. bench/lib.sh

if [ -z "${TROVANTI_SHAPED_NS:-}" ]; then
  echo "bench: building bench_transfer and trovanti-service"
  bench_build bench_transfer trovanti-service
  # Everything below runs in a network namespace of its own: its lo is shaped, nothing leaves it.
  exec unshare --net env TROVANTI_SHAPED_NS=1 BUILD_TYPE="$BUILD_TYPE" bash "$SELF" "$@"
fi

BIN="$BUILD_DIR/bench/transfer/bench_transfer"
SERVICE_BIN="$BUILD_DIR/service/trovanti-service"
ip link set lo up

WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovanti-bench-shaped-XXXXXX")
SERVICE_PID=""
TLS_PID=""
cleanup() {
  for p in "$SERVICE_PID" "$TLS_PID"; do
    if [ -n "$p" ]; then kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; fi
  done
  nginx_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

FAILED=0
fail() { echo "bench: FAILED: $*" >&2; FAILED=1; }

# shape MBIT: a token bucket on lo. On a loaded machine the qdisc's timer fires late and a bucket of
# 4 ms lets the link idle meanwhile (curl got 0.8-0.88 of 1 Gbit/s); one of 16 ms gives the set rate.
# It holds at least two 64 KiB loopback frames: a frame larger than the bucket never passes.
shape() {
  local burst
  burst=$(awk -v r="$1" 'BEGIN { b = r * 1e6 / 8 * 0.016; if (b < 131072) b = 131072; printf "%d", b }')
  tc qdisc replace dev lo root tbf rate "${1}mbit" burst "$burst" latency 50ms
}
label() { awk -v r="$1" 'BEGIN { if (r >= 1000) printf "%g Gbit/s", r / 1000; else printf "%g Mbit/s", r }'; }
shape "${RATE%% *}" || { echo "bench: tc cannot shape lo (tc from iproute2, kernel module sch_tbf)" >&2; exit 1; }

echo "bench: creating a ${SIZE_MIB} MiB file in $WORK"
mkdir -p "$WORK/www"
dd if=/dev/urandom of="$WORK/www/big.bin" bs=1M count="$SIZE_MIB" status=none
BIG_BYTES=$(stat -c %s "$WORK/www/big.bin")
BIG_MD5=$(md5sum < "$WORK/www/big.bin" | cut -d' ' -f1)

# A test CA and a certificate for 127.0.0.1; the TLS runs trust the CA through TROVANTI_CA_FILE.
TLS_DIR="$WORK/tls"
make_test_ca "$TLS_DIR"

# start_service NAME [OPTION...]: the service on a free port; sets PID_OUT and PORT_OUT.
start_service() {
  local name=$1 port
  shift
  for _ in 1 2 3; do
    port=$(free_port)
    "$SERVICE_BIN" --bind 127.0.0.1 --port "$port" --partner-port 0 --data-dir "$WORK/$name-data" "$@" \
      > "$WORK/$name.out" 2> "$WORK/$name.log" &
    PID_OUT=$!
    for _ in $(seq 150); do
      if grep -q "listening on" "$WORK/$name.out"; then PORT_OUT=$port; return 0; fi
      kill -0 "$PID_OUT" 2>/dev/null || break
      sleep 0.1
    done
    kill "$PID_OUT" 2>/dev/null || true; wait "$PID_OUT" 2>/dev/null || true
  done
  echo "bench: trovanti-service ($name) did not start: $(tail -3 "$WORK/$name.log")" >&2
  exit 1
}
start_service plain; SERVICE_PID=$PID_OUT; PLAIN_API="http://127.0.0.1:$PORT_OUT/api/v1/"
start_service tls --tls-cert "$TLS_DIR/server.pem" --tls-key "$TLS_DIR/server.key"
TLS_PID=$PID_OUT; TLS_API="https://127.0.0.1:$PORT_OUT/api/v1/"
nginx_start "$WORK/www"

# run_pair NAME MODE: one transfer of the big file, its "name value" lines land in $WORK/NAME.out
run_pair() {
  local name=$1 mode=$2 copy="$WORK/recv_$1/big.bin"
  mkdir -p "$WORK/recv_$name"
  sync
  if ! "$BIN" pair "$API" "$mode" "$WORK/recv_$name" "$WORK/www/big.bin" > "$WORK/$name.out" 2> "$WORK/$name.err"; then
    fail "$name transfer did not succeed: $(tail -5 "$WORK/$name.err" | tr '\n' ' ')"
  fi
  if [ ! -f "$copy" ]; then
    fail "$name: big.bin was not received"
  elif [ "$(stat -c %s "$copy")" -ne "$BIG_BYTES" ]; then
    fail "$name: big.bin has $(stat -c %s "$copy") bytes, not $BIG_BYTES"
  elif [ "$(md5sum < "$copy" | cut -d' ' -f1)" != "$BIG_MD5" ]; then
    fail "$name: big.bin has the wrong bytes"
  fi
  rm -rf "$WORK/recv_$name" "$WORK/plain-data/relay"/* "$WORK/tls-data/relay"/*
}
# seconds NAME: the transfer's time, end to end (the upload's two hops run one after the other)
seconds() {
  awk '$1 == "recv_wall_s" || ($1 == "send_wall_s" && up) { s += $2 } END { print s + 0 }' \
    up="$([[ $1 == *upload* ]] && echo 1 || echo 0)" "$WORK/$1.out"
}
# cpu NAME PID: CPU seconds of sender, receiver and the service (its share since $C0) for the run
cpu() {
  awk -v svc="$(awk -v c0="$C0" '{ print ($14 + $15) / 100 - c0 }' "/proc/$2/stat")" \
    '$1 == "send_cpu_s" || $1 == "recv_cpu_s" { s += $2 } END { printf "%.2f", s + svc }' "$WORK/$1.out"
}
rate() { awk -v b="$BIG_BYTES" -v t="$1" 'BEGIN { if (t > 0) printf "%.1f", b / 1e6 / t; else print 0 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print 0 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
spread() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%s to %s", v[1], v[NR] }'; }

FIGURES=()
for mbit in $RATE; do
  shape "$mbit"
  LINK=$(label "$mbit")
  LINK_MB=$(awk -v r="$mbit" 'BEGIN { printf "%.1f", r / 8 }')
  echo "bench: lo shaped to $LINK ($(tc qdisc show dev lo | head -1))"
  REF=(); PD=(); TD=(); PU=(); TU=(); RD=(); RU=(); CPD=(); CTD=(); CPU_=(); CTU=()
  for i in $(seq "$REPEAT"); do
    echo "bench: $LINK: reference, curl GET of the big file from nginx ($i/$REPEAT)"
    sync
    t0=$(now); curl -s -f -o "$WORK/curl_big.bin" "http://127.0.0.1:$NGINX_PORT/big.bin" || fail "curl GET failed"; t1=$(now)
    REF+=("$(mbps "$BIG_BYTES" "$t0" "$t1")")
    [ "$(stat -c %s "$WORK/curl_big.bin" 2>/dev/null || echo 0)" -eq "$BIG_BYTES" ] || fail "curl's copy has the wrong size"
    rm -f "$WORK/curl_big.bin"
    # Plain and TLS of one case back to back, so each pair of runs sees the same moment of the machine.
    for mode in direct upload; do
      for kind in plain tls; do
        if [ $kind = plain ]; then API=$PLAIN_API; export TROVANTI_PEER_TLS=0; unset TROVANTI_CA_FILE; pid=$SERVICE_PID
        else API=$TLS_API; unset TROVANTI_PEER_TLS; export TROVANTI_CA_FILE="$TLS_DIR/ca.pem"; pid=$TLS_PID; fi
        echo "bench: $LINK: $kind $mode ($i/$REPEAT)"
        C0=$(awk '{ print ($14 + $15) / 100 }' "/proc/$pid/stat")
        run_pair "${kind}${mode}_${mbit}_$i" $mode
        c=$(cpu "${kind}${mode}_${mbit}_$i" "$pid")
        case $kind$mode in
          plaindirect) CPD+=("$c") ;; tlsdirect) CTD+=("$c") ;; plainupload) CPU_+=("$c") ;; tlsupload) CTU+=("$c") ;;
        esac
      done
      p=$(rate "$(seconds "plain${mode}_${mbit}_$i")"); t=$(rate "$(seconds "tls${mode}_${mbit}_$i")")
      if [ $mode = direct ]; then PD+=("$p"); TD+=("$t"); RD+=("$(ratio "$t" "$p")")
      else PU+=("$p"); TU+=("$t"); RU+=("$(ratio "$t" "$p")"); fi
    done
  done
  unset TROVANTI_PEER_TLS TROVANTI_CA_FILE
  echo
  echo "$LINK link (${LINK_MB} MB/s), ${SIZE_MIB} MiB, $REPEAT runs each: median MB/s (spread), end to end"
  echo "  reference curl GET from nginx:  $(median "${REF[@]}") ($(spread "${REF[@]}")), $(ratio "$(median "${REF[@]}")" "$LINK_MB") of the link"
  echo "  direct, plain:                  $(median "${PD[@]}") ($(spread "${PD[@]}")), $(ratio "$(median "${PD[@]}")" "$LINK_MB") of the link"
  echo "  direct, TLS:                    $(median "${TD[@]}") ($(spread "${TD[@]}"))"
  # The upload's bytes cross the link twice, to the relay and from it, one hop after the other.
  echo "  upload, plain (send + receive): $(median "${PU[@]}") ($(spread "${PU[@]}")), $(ratio "$(median "${PU[@]}")" "$(awk -v m="$LINK_MB" 'BEGIN { print m / 2 }')") of half the link (two hops)"
  echo "  upload, TLS (send + receive):   $(median "${TU[@]}") ($(spread "${TU[@]}"))"
  echo "  TLS / plain per pair of runs: direct $(spread "${RD[@]}"), upload $(spread "${RU[@]}")"
  echo "  CPU seconds per run (sender + receiver + service), median: direct plain $(median "${CPD[@]}")," \
    "TLS $(median "${CTD[@]}"); upload plain $(median "${CPU_[@]}"), TLS $(median "${CTU[@]}")"
  FIGURES+=("direct over TLS ratio on a $LINK link: $(median "${RD[@]}")")
  FIGURES+=("upload over TLS ratio on a $LINK link: $(median "${RU[@]}")")
done

echo
echo "build type: ${BUILD_TYPE:-unset}; load: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$FAILED" -eq 0 ] && echo "all bytes verified" || echo "WRONG OR MISSING BYTES"
printf '%s\n' "${FIGURES[@]}"
exit "$FAILED"
