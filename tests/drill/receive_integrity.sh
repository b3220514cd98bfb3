#!/usr/bin/env bash
# Drill through the terminal client: a receive never splices two files, never moves or harms a file
# already in the receive folder, and never reports success into a folder it cannot write.
# Usage: receive_integrity.sh TROVANTI_SERVICE TROVANTI_CLI
# Everything runs on 127.0.0.1 in a temporary directory; each step is bounded in time.
set -u
SERVICE=$1
CLI=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovanti-drill.XXXXXX")
SERVICE_PID=
FAILED=0

cleanup() {
    [ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null && wait "$SERVICE_PID" 2>/dev/null
    chmod -R u+w "$WORK" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; FAILED=1; }
check() { if eval "$1"; then echo "ok: $2"; else fail "$2"; fi; }
sum() { md5sum "$1" 2>/dev/null | cut -d' ' -f1; }
listing() { (cd "$1" && find . -mindepth 1 | sort | tr '\n' ' '); }

# The service on the first free port of a few random ones.
for attempt in 1 2 3 4 5 6 7 8; do
    PORT=$((20000 + RANDOM % 40000))
    "$SERVICE" --port "$PORT" --partner-port 0 --data-dir "$WORK/service" --pair-timeout 5 >"$WORK/service.log" 2>&1 &
    SERVICE_PID=$!
    for _ in $(seq 50); do
        grep -q "listening on" "$WORK/service.log" 2>/dev/null && break
        kill -0 "$SERVICE_PID" 2>/dev/null || break
        sleep 0.1
    done
    grep -q "listening on" "$WORK/service.log" && break
    SERVICE_PID=
done
[ -n "$SERVICE_PID" ] || { echo "FAIL: the service did not start"; exit 1; }

PEER_PORT=$((20000 + RANDOM % 40000))
# cmd DEVICE COMMAND ARGS...: sets CMD to a bounded trovanti-cli run for that device (its own data
# directory and peer port). Started in the background as a simple command, $! is the client itself
# (behind `timeout`, which passes SIGTERM on), so it can be stopped as Ctrl-C would.
cmd() {
    local device=$1 command=$2
    shift 2
    local port=$PEER_PORT
    [ "$device" = b ] && port=$((PEER_PORT + 1))
    [ "$device" = c ] && port=$((PEER_PORT + 2))
    CMD=(timeout 60 "$CLI" "$command" --api-url "http://127.0.0.1:$PORT/api/v1/"
        --push-url "http://127.0.0.1:$PORT/push/v1/" --data-dir "$WORK/dev-$device" --port "$port" "$@")
}
# Starts a direct send in the background; sets SEND_PID and KEY.
send_direct() {
    local device=$1 log=$2
    shift 2
    cmd "$device" send --mode direct "$@"
    "${CMD[@]}" >"$log" 2>&1 &
    SEND_PID=$!
    KEY=
    for _ in $(seq 100); do
        KEY=$(sed -n 's/^key: \([0-9A-Z-]*\).*/\1/p' "$log" | head -1)
        [ -n "$KEY" ] && break
        sleep 0.1
    done
    # The sender's first report (with the files' times) reaches the service right after its key.
    sleep 0.3
}
receive() {
    cmd b receive "$@"
    "${CMD[@]}"
}
stop() { kill -TERM "$1" 2>/dev/null; wait "$1" 2>/dev/null; }

mkdir -p "$WORK/src1" "$WORK/src2" "$WORK/src3"
head -c 3145728 /dev/urandom >"$WORK/src1/big.bin"
head -c 3145728 /dev/urandom >"$WORK/src2/big.bin"
# Same name, size and modification time: only the bytes tell the two apart.
touch -r "$WORK/src1/big.bin" "$WORK/src2/big.bin"

echo "== moved file: the receiver already has the file, the sender stops before it comes"
mkdir -p "$WORK/recv1"
echo "keep me" >"$WORK/recv1/keepme.txt"
cp -p "$WORK/recv1/keepme.txt" "$WORK/src3/keepme.txt"
before=$(stat -c '%Y %s' "$WORK/recv1/keepme.txt")
send_direct a "$WORK/send1.log" "$WORK/src3/keepme.txt"
check '[ -n "$KEY" ]' "the sender got a key"
stop "$SEND_PID"
receive "$KEY" -o "$WORK/recv1" >"$WORK/recv1.log" 2>&1
check '[ "$(cat "$WORK/recv1/keepme.txt")" = "keep me" ]' "the existing file keeps its bytes"
check '[ "$(stat -c "%Y %s" "$WORK/recv1/keepme.txt")" = "$before" ]' "the existing file keeps its time and size"
check '[ "$(listing "$WORK/recv1")" = "./keepme.txt " ]' "nothing else appeared in the folder"

echo "== splice: a receive stopped half way, then another file of the same name"
mkdir -p "$WORK/recv2"
send_direct a "$WORK/send2.log" "$WORK/src1/big.bin"
cmd b receive "$KEY" -o "$WORK/recv2" --limit-rate 1M
"${CMD[@]}" >"$WORK/recv2a.log" 2>&1 &
RECV_PID=$!
for _ in $(seq 100); do
    size=$(stat -c %s "$WORK/recv2/big.bin.trovanti" 2>/dev/null || echo 0)
    [ "$size" -ge 1048576 ] && break
    sleep 0.1
done
stop "$RECV_PID"
stop "$SEND_PID"
held=$(stat -c %s "$WORK/recv2/big.bin.trovanti" 2>/dev/null || echo 0)
check '[ "$held" -gt 0 ] && [ "$held" -lt 3145728 ]' "a partial file was left ($held bytes)"
send_direct c "$WORK/send3.log" "$WORK/src2/big.bin"
receive "$KEY" -o "$WORK/recv2" >"$WORK/recv2b.log" 2>&1
status=$?
wait "$SEND_PID" 2>/dev/null
check '[ "$status" -eq 0 ]' "the second receive succeeded"
result=
for f in "$WORK"/recv2/big*.bin; do [ "$(sum "$f")" = "$(sum "$WORK/src2/big.bin")" ] && result=$f; done
check '[ -n "$result" ]' "the second file arrived bit-exact (${result##*/})"
for f in "$WORK"/recv2/big*.bin; do
    s=$(sum "$f")
    check '[ "$s" = "$(sum "$WORK/src1/big.bin")" ] || [ "$s" = "$(sum "$WORK/src2/big.bin")" ]' \
        "${f##*/} is one of the two files, not a mix"
done

echo "== resume: the same file again resumes from the partial"
if [ -f "$WORK/recv2/big.bin.trovanti" ]; then
    send_direct a "$WORK/send4.log" "$WORK/src1/big.bin"
    receive "$KEY" -o "$WORK/recv2" >"$WORK/recv2c.log" 2>&1
    status=$?
    wait "$SEND_PID" 2>/dev/null
    check '[ "$status" -eq 0 ] && [ "$(sum "$WORK/recv2/big.bin")" = "$(sum "$WORK/src1/big.bin")" ]' \
        "the first file completed from its partial, bit-exact"
    check 'grep -q "already there" "$WORK/recv2c.log"' "the receive says bytes were already there"
fi

echo "== read-only folder: no success on either side"
mkdir -p "$WORK/recv3"
echo "old" >"$WORK/recv3/keepme.txt"
chmod 555 "$WORK/recv3"
# As root, file modes only bind without CAP_DAC_OVERRIDE.
DROP=
if [ "$(id -u)" = 0 ]; then
    if setpriv --bounding-set -dac_override --inh-caps -dac_override true 2>/dev/null; then
        DROP="setpriv --bounding-set -dac_override --inh-caps -dac_override"
    else
        echo "skip: cannot drop CAP_DAC_OVERRIDE"
        chmod 755 "$WORK/recv3"
    fi
fi
if [ -n "$DROP" ] || [ "$(id -u)" != 0 ]; then
    head -c 100000 /dev/urandom >"$WORK/src3/keepme.txt"
    send_direct a "$WORK/send5.log" "$WORK/src3/keepme.txt"
    cmd b receive "$KEY" -o "$WORK/recv3"
    $DROP "${CMD[@]}" >"$WORK/recv3.log" 2>&1
    rstatus=$?
    wait "$SEND_PID"
    sstatus=$?
    check '[ "$rstatus" -ne 0 ]' "the receiver failed"
    check 'grep -q "permission denied\|read-only" "$WORK/recv3.log"' "the receiver says why"
    check '[ "$sstatus" -ne 0 ]' "the sender failed"
    check 'grep -q "receiver cannot store the files" "$WORK/send5.log"' "the sender says why"
    check '[ "$(cat "$WORK/recv3/keepme.txt")" = "old" ] && [ "$(listing "$WORK/recv3")" = "./keepme.txt " ]' \
        "the folder is as it was"
fi

if [ "$FAILED" != 0 ]; then
    for f in "$WORK"/*.log; do echo "--- ${f##*/}"; tail -5 "$f"; done
    exit 1
fi
echo "drill passed"
