#!/usr/bin/env bash
# End-to-end transfers through trovanti-service on loopback, sender and receiver as separate
# processes, against the reference (curl downloading from nginx) measured in the same run:
#   bash bench/transfer/run.sh [SIZE_MIB [SMALL_COUNT]]      REPEAT=N runs each case N times (3)
# Exit status 1 when any received byte was wrong or a transfer failed; missed targets are only reported.
set -euo pipefail
cd "$(dirname "$0")/../.."
SIZE_MIB=${1:-1024}
SMALL_COUNT=${2:-2000}
SMALL_KIB=16
. bench/lib.sh
echo "bench: building bench_transfer and trovanti-service"
bench_build bench_transfer trovanti-service
BIN="$BUILD_DIR/bench/transfer/bench_transfer"
SERVICE_BIN="$BUILD_DIR/service/trovanti-service"

# Sources, copies and the service's data (the relay copy) all live here, on one file system.
WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovanti-bench-transfer-XXXXXX")
SERVICE_PID=""
TLS_PID=""
cleanup() {
  if [ -n "$SERVICE_PID" ]; then kill "$SERVICE_PID" 2>/dev/null || true; wait "$SERVICE_PID" 2>/dev/null || true; fi
  if [ -n "$TLS_PID" ]; then kill "$TLS_PID" 2>/dev/null || true; wait "$TLS_PID" 2>/dev/null || true; fi
  nginx_stop
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

FAILED=0
fail() { echo "bench: FAILED: $*" >&2; FAILED=1; }

echo "bench: creating a ${SIZE_MIB} MiB file and ${SMALL_COUNT} files of ${SMALL_KIB} KiB in $WORK"
mkdir -p "$WORK/www/small"
dd if=/dev/urandom of="$WORK/www/big.bin" bs=1M count="$SIZE_MIB" status=none
BIG_BYTES=$(stat -c %s "$WORK/www/big.bin")
BIG_MD5=$(md5sum < "$WORK/www/big.bin" | cut -d' ' -f1)
# Every small file has bytes of its own, so a file delivered under the wrong name is caught too.
dd if=/dev/urandom bs=1K count=$((SMALL_COUNT * SMALL_KIB)) status=none |
  (cd "$WORK/www/small" && split -b $((SMALL_KIB * 1024)) -a 5 -d --additional-suffix=.bin - f)
(cd "$WORK/www" && find small -type f -print0 | sort -z | xargs -0 md5sum > "$WORK/small.md5")
[ "$(wc -l < "$WORK/small.md5")" -eq "$SMALL_COUNT" ] || { echo "bench: could not create the small files" >&2; exit 1; }

start_service() {
  local port
  for _ in 1 2 3; do
    port=$(free_port)
    "$SERVICE_BIN" --bind 127.0.0.1 --port "$port" --partner-port 0 --data-dir "$WORK/service-data" \
      > "$WORK/service.out" 2> "$WORK/service.log" &
    SERVICE_PID=$!
    for _ in $(seq 150); do
      if grep -q "listening on" "$WORK/service.out"; then API="http://127.0.0.1:$port/api/v1/"; return 0; fi
      kill -0 "$SERVICE_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$SERVICE_PID" 2>/dev/null || true; wait "$SERVICE_PID" 2>/dev/null || true
    SERVICE_PID=""
  done
  echo "bench: trovanti-service did not start: $(tail -3 "$WORK/service.log")" >&2
  exit 1
}
start_service
nginx_start "$WORK/www"

# On a virtual machine the first touch of a memory page costs the host an allocation. Unwarmed, that
# cost lands on whichever step first needs fresh page cache (here the relay's second hop), not on the
# transfer. Touch as much memory as the runs will use, once.
WARM_MIB=$(awk -v want=$((4 * SIZE_MIB + 512)) '/^MemAvailable:/ { have = int($2 / 2048); print (want < have) ? want : have }' /proc/meminfo)
echo "bench: touching ${WARM_MIB} MiB of memory once"
python3 -c "
import sys
b = bytearray(int(sys.argv[1]) << 20)
for i in range(0, len(b), 4096):
    b[i] = 1
" "$WARM_MIB"

# Every figure is the median of REPEAT runs: on a shared machine one run can land on a burst of
# write-back and say more about the disk than about the transfer.
REPEAT=${REPEAT:-3}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# ---- reference: curl from nginx, measured next to each engine run ----
for f in "$WORK"/www/small/*; do
  n=${f##*/}
  printf 'url = "http://127.0.0.1:%s/small/%s"\noutput = "%s/curl_small/%s"\n' "$NGINX_PORT" "$n" "$WORK" "$n"
done > "$WORK/curl_small.cfg"
REF_BIG_RATES=()
REF_SMALL_RATES=()
reference_big() {
  sync
  local t0 t1
  t0=$(now); curl -s -f -o "$WORK/curl_big.bin" "http://127.0.0.1:$NGINX_PORT/big.bin"; t1=$(now)
  REF_BIG_RATES+=("$(mbps "$BIG_BYTES" "$t0" "$t1")")
  [ "$(stat -c %s "$WORK/curl_big.bin")" -eq "$BIG_BYTES" ] || fail "curl's copy has the wrong size"
  rm -f "$WORK/curl_big.bin"
}
# one curl fetching the small files over one keep-alive connection
reference_small() {
  mkdir -p "$WORK/curl_small"
  sync
  local t0 t1
  t0=$(now); curl -s -f -K "$WORK/curl_small.cfg"; t1=$(now)
  REF_SMALL_RATES+=("$(awk -v n="$SMALL_COUNT" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.0f", n / (t1 - t0) }')")
  [ "$(find "$WORK/curl_small" -type f | wc -l)" -eq "$SMALL_COUNT" ] || fail "curl did not fetch every small file"
  rm -rf "$WORK/curl_small"
}

# ---- the engine: sender and receiver through the service ----
# run_pair NAME MODE SOURCE...: runs one case, its "name value" lines land in $WORK/NAME.out
run_pair() {
  local name=$1 mode=$2
  shift 2
  mkdir -p "$WORK/recv_$name"
  sync
  if ! "$BIN" pair "$API" "$mode" "$WORK/recv_$name" "$@" > "$WORK/$name.out" 2> "$WORK/$name.err"; then
    fail "$name transfer did not succeed: $(tail -5 "$WORK/$name.err" | tr '\n' ' ')"
  fi
}
value() { awk -v k="$2" '$1 == k { print $2 }' "$WORK/$1.out"; }

# keep_median NAME: NAME.out becomes the run NAME_1..NAME_$REPEAT with the median time (sender plus
# receiver for the relay, whose hops run one after the other); the peak RSS lines become the
# highest of all runs.
keep_median() {
  local name=$1 i t
  for i in $(seq "$REPEAT"); do
    if [ "$name" = upload ]; then
      t=$(awk '$1 == "send_wall_s" || $1 == "recv_wall_s" { s += $2 } END { print s + 0 }' "$WORK/${name}_$i.out")
    else
      t=$(value "${name}_$i" recv_wall_s); t=${t:-0}
    fi
    echo "$t $i"
  done | sort -g | awk -v m=$(((REPEAT + 1) / 2)) 'NR == m { print $2 }' > "$WORK/$name.pick"
  grep -v '_rss_kib ' "$WORK/${name}_$(cat "$WORK/$name.pick").out" > "$WORK/$name.out"
  for side in send recv; do
    echo "${side}_rss_kib $(for i in $(seq "$REPEAT"); do value "${name}_$i" "${side}_rss_kib"; done | sort -n | tail -1)"
  done >> "$WORK/$name.out"
}

check_big() {
  local copy="$WORK/recv_$1/big.bin"
  if [ ! -f "$copy" ]; then fail "$1: big.bin was not received"; return; fi
  [ "$(stat -c %s "$copy")" -eq "$BIG_BYTES" ] || fail "$1: big.bin has $(stat -c %s "$copy") bytes, not $BIG_BYTES"
  [ "$(md5sum < "$copy" | cut -d' ' -f1)" = "$BIG_MD5" ] || fail "$1: big.bin has the wrong bytes"
  if find "$WORK/recv_$1" -name '*.trovanti' | grep -q .; then fail "$1: a temporary file was left"; fi
  rm -rf "$WORK/recv_$1"
}

for i in $(seq "$REPEAT"); do
  echo "bench: reference, curl GET of the big file from nginx ($i/$REPEAT)"
  reference_big
  echo "bench: direct, big file ($i/$REPEAT)"
  run_pair "direct_$i" direct "$WORK/www/big.bin"
  check_big "direct_$i"
  echo "bench: upload through the relay, big file ($i/$REPEAT)"
  run_pair "upload_$i" upload "$WORK/www/big.bin"
  check_big "upload_$i"
  rm -rf "$WORK/service-data/relay"/* 2>/dev/null || true
  echo "bench: upload through the relay, receiver waiting ($i/$REPEAT)"
  run_pair "waiting_$i" upload-waiting "$WORK/www/big.bin"
  check_big "waiting_$i"
  rm -rf "$WORK/service-data/relay"/* 2>/dev/null || true
  echo "bench: reference, curl fetching the ${SMALL_COUNT} small files ($i/$REPEAT)"
  reference_small
  echo "bench: direct, ${SMALL_COUNT} small files ($i/$REPEAT)"
  run_pair "small_$i" direct "$WORK/www/small"
  if ! (cd "$WORK/recv_small_$i" && md5sum --quiet -c "$WORK/small.md5" >/dev/null 2>"$WORK/small.check"); then
    fail "small files differ: $(head -3 "$WORK/small.check" | tr '\n' ' ')"
  fi
  [ "$(find "$WORK/recv_small_$i" -type f | wc -l)" -eq "$SMALL_COUNT" ] || fail "small: not exactly $SMALL_COUNT files received"
  rm -rf "$WORK/recv_small_$i"
done
# ---- the same over TLS, each beside a plain run of the same moment ----
# A second service with a certificate of a CA made here; the plain runs keep the peers' servers plain
# too (TROVANTI_PEER_TLS=0, as older clients), the TLS runs pin them.
TLS_DIR="$WORK/tls"
make_test_ca "$TLS_DIR"
TLS_PORT=$(free_port)
"$SERVICE_BIN" --bind 127.0.0.1 --port "$TLS_PORT" --partner-port 0 --data-dir "$WORK/tls-data" \
  --tls-cert "$TLS_DIR/server.pem" --tls-key "$TLS_DIR/server.key" > "$WORK/tls.out" 2> "$WORK/tls.log" &
TLS_PID=$!
for _ in $(seq 150); do grep -q "listening on" "$WORK/tls.out" && break; sleep 0.1; done
grep -q "listening on" "$WORK/tls.out" || { echo "bench: the TLS service did not start: $(tail -3 "$WORK/tls.log")" >&2; exit 1; }
TLS_API="https://127.0.0.1:$TLS_PORT/api/v1/"
PLAIN_API=$API

# nginx as the reference relay: the same bytes in by a WebDAV PUT and out by a GET, plain (with
# sendfile) and over TLS with the service's certificate (OpenSSL cannot sendfile without kernel TLS,
# so it reads and encrypts like any other server). The nginx above starts again with both.
NGINX_TLS_PORT=$(free_port)
nginx_stop
nginx_launch 64 "  sendfile on;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/www;
    client_max_body_size 0;
    location / { dav_methods PUT; create_full_put_path on; }
  }
  server {
    listen 127.0.0.1:$NGINX_TLS_PORT ssl;
    ssl_certificate $TLS_DIR/server.pem;
    ssl_certificate_key $TLS_DIR/server.key;
    root $WORK/www;
    client_max_body_size 0;
    location / { dav_methods PUT; create_full_put_path on; }
  }"
curl -s -o /dev/null --cacert "$TLS_DIR/ca.pem" "https://127.0.0.1:$NGINX_TLS_PORT/" ||
  { echo "bench: nginx does not serve TLS: $(tail -3 "$WORK/nginx/logs/error.log")" >&2; exit 1; }
# nginx_relay KIND: PUT the big file into nginx and GET it back; NGINX_CPU becomes nginx's CPU seconds
# for both.
# curl offers the suites in the engine's order, so that both carry the bytes with the same cipher.
SUITES=TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256
nginx_relay() {
  local pid url c0 c1
  pid=$NGINX_PID
  if [ "$1" = plain ]; then url="http://127.0.0.1:$NGINX_PORT/relayed/big.bin"
  else url="https://127.0.0.1:$NGINX_TLS_PORT/relayed/big.bin"; fi
  sync
  c0=$(cpu_of "$pid")
  curl -s -f --cacert "$TLS_DIR/ca.pem" --tls13-ciphers "$SUITES" -T "$WORK/www/big.bin" "$url" -o /dev/null || fail "$1: nginx did not take the PUT"
  curl -s -f --cacert "$TLS_DIR/ca.pem" --tls13-ciphers "$SUITES" -o "$WORK/nginx_copy.bin" "$url" || fail "$1: nginx did not answer the GET"
  c1=$(cpu_of "$pid")
  [ "$(stat -c %s "$WORK/nginx_copy.bin" 2>/dev/null || echo 0)" -eq "$BIG_BYTES" ] || fail "$1: nginx's copy has the wrong size"
  rm -rf "$WORK/nginx_copy.bin" "$WORK/www/relayed"
  NGINX_CPU=$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')
}
head -c 1024 /dev/urandom > "$WORK/www/tiny.bin"
cpu_of() { awk '{ print ($14 + $15) / 100 }' "/proc/$1/stat"; }
PLAIN_CPU=(); TLS_CPU=(); NGINX_PLAIN_CPU=(); NGINX_TLS_CPU=()
for i in $(seq "$REPEAT"); do
  for kind in plain tls; do
    if [ $kind = plain ]; then API=$PLAIN_API; export TROVANTI_PEER_TLS=0; unset TROVANTI_CA_FILE; pid=$SERVICE_PID
    else API=$TLS_API; unset TROVANTI_PEER_TLS; export TROVANTI_CA_FILE="$TLS_DIR/ca.pem"; pid=$TLS_PID; fi
    echo "bench: $kind: direct, upload and a 1 KiB file ($i/$REPEAT)"
    run_pair "${kind}direct_$i" direct "$WORK/www/big.bin"
    check_big "${kind}direct_$i"
    c0=$(cpu_of "$pid")
    run_pair "${kind}upload_$i" upload "$WORK/www/big.bin"
    c1=$(cpu_of "$pid")
    check_big "${kind}upload_$i"
    rm -rf "$WORK/service-data/relay"/* "$WORK/tls-data/relay"/* 2>/dev/null || true
    if [ $kind = plain ]; then PLAIN_CPU+=("$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')")
    else TLS_CPU+=("$(awk -v a="$c0" -v b="$c1" 'BEGIN { print b - a }')"); fi
    echo "bench: $kind: nginx, PUT and GET of the big file ($i/$REPEAT)"
    nginx_relay $kind
    if [ $kind = plain ]; then NGINX_PLAIN_CPU+=("$NGINX_CPU"); else NGINX_TLS_CPU+=("$NGINX_CPU"); fi
    run_pair "${kind}tiny_$i" direct "$WORK/www/tiny.bin"
    cmp -s "$WORK/www/tiny.bin" "$WORK/recv_${kind}tiny_$i/tiny.bin" || fail "$kind: the 1 KiB file has the wrong bytes"
    rm -rf "$WORK/recv_${kind}tiny_$i"
  done
done
API=$PLAIN_API; unset TROVANTI_PEER_TLS TROVANTI_CA_FILE

for c in direct upload waiting small; do keep_median "$c"; done
REF_BIG=$(median "${REF_BIG_RATES[@]}")
REF_SMALL=$(median "${REF_SMALL_RATES[@]}")

# ---- figures ----
rate() { awk -v a="$1" -v t="$2" -v s="${3:-1e6}" 'BEGIN { if (t > 0) printf "%.1f", a / s / t; else print 0 }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { print a + b }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print 0 }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t) ? "met" : "MISSED" }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
rss_verdict() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < 65536 && b < 65536) ? "met" : "MISSED" }'; }

D_E2E=$(rate "$BIG_BYTES" "$(value direct recv_wall_s)")
D_DATA=$(rate "$BIG_BYTES" "$(value direct recv_data_s)")
U_E2E=$(rate "$BIG_BYTES" "$(sum "$(value upload send_wall_s)" "$(value upload recv_wall_s)")")
U_DATA=$(rate "$BIG_BYTES" "$(sum "$(value upload send_data_s)" "$(value upload recv_data_s)")")
S_E2E=$(rate "$SMALL_COUNT" "$(value small recv_wall_s)" 1)
S_DATA=$(rate "$SMALL_COUNT" "$(value small recv_data_s)" 1)
W_E2E=$(rate "$BIG_BYTES" "$(value waiting recv_wall_s)")
W_DATA=$(rate "$BIG_BYTES" "$(value waiting recv_data_s)")
D_R=$(ratio "$D_E2E" "$REF_BIG"); U_R=$(ratio "$U_E2E" "$REF_BIG"); S_R=$(ratio "$S_E2E" "$REF_SMALL")
W_R=$(ratio "$W_E2E" "$D_E2E")
SERVICE_RSS=$(awk '/^VmHWM:/ { print $2 }' "/proc/$SERVICE_PID/status")

echo
echo "build type: ${BUILD_TYPE:-unset}; big file ${SIZE_MIB} MiB; ${SMALL_COUNT} x ${SMALL_KIB} KiB; medians of $REPEAT runs"
echo "reference curl GET from nginx:        $REF_BIG MB/s"
echo "reference curl, ${SMALL_COUNT} small files:     $REF_SMALL files/s"
echo "Rates are end to end (receiver start to receiver exit: authentication, key lookup, pairing, bytes,"
echo "final report); 'bytes only' counts from the first file's start to the last file's end."
for c in direct upload waiting small; do
  case $c in
    direct) e=$D_E2E; d=$D_DATA; r=$D_R; t=0.7; u="MB/s"; what="direct, ${SIZE_MIB} MiB" ;;
    upload) e=$U_E2E; d=$U_DATA; r=$U_R; t=0.5; u="MB/s"; what="upload, receiver later (send + receive)" ;;
    waiting) e=$W_E2E; d=$W_DATA; r=$W_R; t=0.7; u="MB/s"; what="upload, receiver waiting (vs direct)" ;;
    small) e=$S_E2E; d=$S_DATA; r=$S_R; t=0.7; u="files/s"; what="direct, ${SMALL_COUNT} small files" ;;
  esac
  s=$(value $c send_rss_kib); v=$(value $c recv_rss_kib)
  printf '%-36s %8s %s (bytes only %s), ratio %s (target >= %s: %s); peak RSS send %s MiB, receive %s MiB (< 64: %s)\n' \
    "$what:" "$e" "$u" "$d" "$r" "$t" "$(verdict "$r" "$t")" "$(mib "$s")" "$(mib "$v")" "$(rss_verdict "$s" "$v")"
done
echo "  upload hops: sender to relay $(rate "$BIG_BYTES" "$(value upload send_wall_s)") MB/s," \
  "relay to receiver $(rate "$BIG_BYTES" "$(value upload recv_wall_s)") MB/s"
RSS_MAX=$(for c in direct upload waiting small; do value $c send_rss_kib; value $c recv_rss_kib; done | sort -n | tail -1)
echo "  receiver CPU (user + system) for the big file: direct $(value direct recv_cpu_s) s," \
  "upload later $(value upload recv_cpu_s) s, upload waiting $(value waiting recv_cpu_s) s"
echo "service peak RSS over all runs: $(mib "${SERVICE_RSS:-0}") MiB"
# A virtual machine that hands freed pages back to its host makes the next allocation pay for them,
# in whichever process comes first: the relay cases, which allocate twice the file, suffer most.
REPORTING=/sys/module/page_reporting/parameters/page_reporting_order
if [ -r "$REPORTING" ] && [ "$(cat "$REPORTING")" -le 10 ]; then
  echo "note: free page reporting is on (order $(cat "$REPORTING")); the relay figures vary widely from run to run"
fi
# TLS against plain, per pair of runs of the same moment: median and spread of the ratios.
tls_ratios() {  # NAME FIELD...: time ratio tls/plain (or plain/tls with "speed") for each run
  local name=$1 how=$2 i p t
  for i in $(seq "$REPEAT"); do
    if [ "$name" = upload ]; then
      p=$(awk '$1 == "send_wall_s" || $1 == "recv_wall_s" { s += $2 } END { print s + 0 }' "$WORK/plain${name}_$i.out")
      t=$(awk '$1 == "send_wall_s" || $1 == "recv_wall_s" { s += $2 } END { print s + 0 }' "$WORK/tls${name}_$i.out")
    else
      p=$(value "plain${name}_$i" recv_wall_s); t=$(value "tls${name}_$i" recv_wall_s)
    fi
    if [ "$how" = speed ]; then ratio "${p:-0}" "${t:-0}"; else ratio "${t:-0}" "${p:-0}"; fi
    echo
  done
}
spread() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%s to %s", v[1], v[NR] }'; }
mapfile -t TD < <(tls_ratios direct speed)
mapfile -t TU < <(tls_ratios upload speed)
mapfile -t TF < <(tls_ratios tiny time)
GIB=$(awk -v b="$BIG_BYTES" 'BEGIN { print b / 1073741824 }')
per_gib() { awk -v c="$1" -v g="$GIB" 'BEGIN { printf "%.2f", c / g }'; }
echo "TLS beside plain, $REPEAT pairs of runs (median, spread over the pairs):"
echo "  direct over TLS: spread $(spread "${TD[@]}") (speed TLS / plain)"
echo "  upload over TLS: spread $(spread "${TU[@]}") (send + receive, speed TLS / plain)"
echo "  1 KiB direct transfer over TLS: spread $(spread "${TF[@]}") (time TLS / plain)"
gib_spread() { local v; for v in "$@"; do per_gib "$v"; echo; done; }
cpu_line() {  # WHO PLAIN_NAME TLS_NAME: median and spread per GiB of each
  local -n p=$2 t=$3
  mapfile -t PG < <(gib_spread "${p[@]}")
  mapfile -t TG < <(gib_spread "${t[@]}")
  echo "$1 CPU per relayed GiB (in and out), median: plain $(median "${PG[@]}") s (spread $(spread "${PG[@]}"))," \
    "TLS $(median "${TG[@]}") s (spread $(spread "${TG[@]}"))"
}
# Relay requests over TLS belong on the relay's own transport; one the library served shows as "api".
OWN=$(grep -c "relay 127.0.0.1 PUT /relay/v1/" "$WORK/tls.log" || true)
ALL=$(grep -c " PUT /relay/v1/" "$WORK/tls.log" || true)
echo "  relay uploads over TLS on the relay's own transport: $OWN of $ALL"
cpu_line "service (upload)" PLAIN_CPU TLS_CPU
cpu_line "nginx (dav PUT + GET)" NGINX_PLAIN_CPU NGINX_TLS_CPU
echo "service CPU per relayed GiB, plain, / nginx's (target <= 1): $(ratio "$(median "${PLAIN_CPU[@]}")" "$(median "${NGINX_PLAIN_CPU[@]}")")"
echo "service CPU per relayed GiB over TLS / nginx's over TLS (target <= 1): $(ratio "$(median "${TLS_CPU[@]}")" "$(median "${NGINX_TLS_CPU[@]}")")"
echo "upload with the receiver waiting / direct ratio (target >= 0.7): $W_R"
echo "direct over TLS ratio (target >= 0.8): $(median "${TD[@]}")"
echo "upload over TLS ratio (target >= 0.6): $(median "${TU[@]}")"
echo "fixed cost over TLS ratio (target <= 1.3): $(median "${TF[@]}")"
[ "$FAILED" -eq 0 ] && BYTES_OK="all bytes verified" || BYTES_OK="WRONG OR MISSING BYTES"
echo "figure: direct/curl $D_R (>= 0.7), upload later/curl $U_R (>= 0.5), upload waiting/direct $W_R (>= 0.7)," \
  "small files/curl $S_R (>= 0.7), max peak RSS $(mib "${RSS_MAX:-0}") MiB (< 64), service $(mib "${SERVICE_RSS:-0}") MiB;" \
  "$BYTES_OK"
exit "$FAILED"
