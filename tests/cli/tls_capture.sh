#!/usr/bin/env bash
# Records all loopback traffic, in a network namespace of its own, while two terminal clients
# against an HTTPS service register, sign in and move a file directly, through the relay and both
# ways at once; then checks the recording holds no byte of the file, no password and no
# "Authorization:" header. A control packet sent in the clear proves the search finds them.
# Usage: tls_capture.sh SERVICE_BIN CLI_BIN. Exit 77 (skipped) without unshare or tcpdump.
set -euo pipefail
SERVICE=$1
CLI=$2

if [ "${TROVANTI_CAPTURE_INSIDE:-}" != 1 ]; then
  for tool in unshare tcpdump openssl python3 ip; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  export TROVANTI_CAPTURE_INSIDE=1
  if unshare --net true 2>/dev/null; then
    exec unshare --net "$BASH" "$0" "$@"
  elif unshare --user --map-root-user --net true 2>/dev/null; then
    exec unshare --user --map-root-user --net "$BASH" "$0" "$@"
  fi
  echo "SKIP: cannot make a private network namespace here"
  exit 77
fi

ip link set lo up
W=$(mktemp -d /tmp/trovanti-capture.XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$W"
}
trap cleanup EXIT
cd "$W"

printf 'subjectAltName=IP:127.0.0.1\n' > san.ext
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj '/CN=capture CA' \
  -keyout ca.key -out ca.pem >/dev/null 2>&1
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
  -keyout server.key -out server.csr >/dev/null 2>&1
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile san.ext \
  -out server.pem >/dev/null 2>&1

head -c $((3 * 1024 * 1024 + 77)) /dev/urandom > payload.bin
PASS_A="Capture-$RANDOM-alpha-Secret"
PASS_B="Capture-$RANDOM-bravo-Secret"

tcpdump -i lo -U -s 0 -B 65536 -w capture.pcap >tcpdump.out 2>&1 &
TCPDUMP=$!
PIDS+=("$TCPDUMP")
for _ in $(seq 100); do grep -q "listening on" tcpdump.out && break; sleep 0.1; done
grep -q "listening on" tcpdump.out || { echo "SKIP: tcpdump does not capture here: $(cat tcpdump.out)"; exit 77; }

# The control: the things searched for, once, in the clear.
python3 - <<PY
import socket
data = open("payload.bin", "rb").read()
# A bound receiver, so no ICMP answer repeats the bytes.
r = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
r.bind(("127.0.0.1", 0))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(b"CONTROL " + data[1000:1064] + b" ${PASS_A} ${PASS_B} Authorization: Basic", r.getsockname())
r.recv(4096)
PY

PORT=18470
"$SERVICE" --port $PORT --partner-port 0 --data-dir "$W/service" --tls-cert server.pem --tls-key server.key \
  >service.out 2>service.err &
PIDS+=("$!")
for _ in $(seq 100); do grep -q "listening on" service.out && break; sleep 0.1; done
grep -q "listening on" service.out || { echo "FAIL: the service did not start"; cat service.err; exit 1; }

cli() {
  local dev=$1; shift
  local port=18080
  [ "$dev" = b ] && port=18081
  "$CLI" "$1" --api-url "https://127.0.0.1:$PORT/api/v1/" --push-url "https://127.0.0.1:$PORT/push/v1/" \
    --ca-file ca.pem --data-dir "$W/dev-$dev" --port $port "${@:2}"
}

printf '%s\n' "$PASS_A" | cli a register alice.capture --password-stdin >/dev/null
printf '%s\n' "$PASS_B" | cli b register bravo.capture --password-stdin >/dev/null
cli a logout >/dev/null
printf '%s\n' "$PASS_A" | cli a login alice.capture --password-stdin >/dev/null
cli b logout >/dev/null
printf '%s\n' "$PASS_B" | cli b login bravo.capture --password-stdin >/dev/null

for mode in direct upload hybrid; do
  cli a send --mode $mode payload.bin >"send-$mode.out" 2>"send-$mode.err" &
  SENDER=$!
  key=""
  for _ in $(seq 200); do
    key=$(sed -n 's/^key: \([0-9]*\).*/\1/p' "send-$mode.out" | head -1)
    [ -n "$key" ] && break
    sleep 0.1
  done
  [ -n "$key" ] || { echo "FAIL: no key in $mode"; cat "send-$mode.err"; exit 1; }
  [ "$mode" = upload ] && wait $SENDER
  cli b receive "$key" -o "recv-$mode" >"recv-$mode.out" 2>"recv-$mode.err" ||
    { echo "FAIL: receive in $mode"; cat "recv-$mode.err"; exit 1; }
  [ "$mode" = upload ] || wait $SENDER || { echo "FAIL: send in $mode"; cat "send-$mode.err"; exit 1; }
  cmp payload.bin "recv-$mode/payload.bin" || { echo "FAIL: $mode did not arrive bit-exact"; exit 1; }
  echo "$mode: arrived bit-exact; $(tail -1 "recv-$mode.out")"
done

sleep 0.5
kill -INT "$TCPDUMP"
wait "$TCPDUMP" 2>/dev/null || true
cat tcpdump.out
# A packet the recording missed could have been the one in the clear.
grep -q "^0 packets dropped by kernel" tcpdump.out || { echo "FAIL: tcpdump dropped packets"; exit 1; }

python3 - "$PASS_A" "$PASS_B" <<'PY'
import sys
cap = open("capture.pcap", "rb").read()
data = open("payload.bin", "rb").read()
problems = []
def count(needle):
    return cap.count(needle)
# Every 32-byte window at 4 KiB steps; the control carries bytes 1000-1063 once.
leaked = [o for o in range(0, len(data) - 32, 4096) if count(data[o:o + 32]) > (1 if 1000 <= o and o + 32 <= 1064 else 0)]
if count(data[1000:1032]) != 1:
    problems.append("the control's file bytes were not found once: the search does not work")
if leaked:
    problems.append("file bytes in the clear at offsets %s" % leaked[:5])
for p in sys.argv[1:3]:
    n = count(p.encode())
    if n != 1:
        problems.append("password %s... seen %d times (control: 1)" % (p[:10], n))
n = count(b"Authorization:")
if n != 1:
    problems.append('"Authorization:" seen %d times (control: 1)' % n)
if len(cap) < 3 * 1024 * 1024 * 3:
    problems.append("the capture (%d bytes) is smaller than the files moved: not everything was recorded" % len(cap))
print("capture: %d bytes" % len(cap))
if problems:
    print("FAIL: " + "; ".join(problems))
    sys.exit(1)
print("no file byte, password or Authorization header in the clear")
PY
