#!/usr/bin/env bash
# trovanti-service beyond one machine: requests per second of a mixed load (device sign-in, key/create,
# key/search, key/push) against one instance on SQLite, one on PostgreSQL and two on PostgreSQL behind
# nginx, rounds interleaved; p50/p99 latency; the delay of a push across instances. Ratios last.
#   bash bench/service/instances.sh [ROUNDS] [SECONDS-PER-RUN]
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
bench_build bench_instances trovanti-service
WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovanti-bench-XXXXXX")
PIDS=()
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
AS=()
if [ "$(id -u)" -eq 0 ]; then chown postgres "$WORK"; AS=(runuser -u postgres --); fi
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  nginx_stop
  [ -d "$WORK/pg" ] && "${AS[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg" -m fast stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# PostgreSQL as a server would run it (durable commits), on a private socket.
"${AS[@]}" "$PGBIN/initdb" -D "$WORK/pg" -U trovanti --auth=trust -E UTF8 --no-locale >/dev/null
"${AS[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg" -l "$WORK/pg.log" -w \
  -o "-k $WORK -c listen_addresses= -c max_connections=200" start >/dev/null
for db in one two; do "${AS[@]}" "$PGBIN/createdb" -h "$WORK" -U trovanti "$db"; done
url() { echo "postgresql:///$1?host=$WORK&user=trovanti"; }

# Bounds off: the bench makes thousands of keys and pushes from one address.
FLAGS=(--partner-port 0 --live-keys-per-device 0 --live-keys-per-address 0 --key-creates-per-minute 0
       --key-creates-per-hour 0 --device-creates-per-minute 0 --device-creates-per-hour 0
       --pushes-per-minute 0 --push-queue 0 --storage-reserve 0 --trusted-proxy 127.0.0.1)
start_service() {  # NAME PORT ARGS...
  local name=$1 port=$2; shift 2
  "$BUILD_DIR/service/trovanti-service" --port "$port" "${FLAGS[@]}" "$@" >"$WORK/$name.out" 2>/dev/null &
  PIDS+=($!)
  for _ in $(seq 100); do grep -q "listening on" "$WORK/$name.out" 2>/dev/null && return 0; sleep 0.1; done
  echo "bench: $name did not start" >&2; return 1
}
P1=$(free_port); P2=$(free_port); P3=$(free_port); P4=$(free_port)
start_service sqlite "$P1" --data-dir "$WORK/sqlite"
start_service pg "$P2" --data-dir "$WORK/pg1" --database "$(url one)"
start_service a "$P3" --data-dir "$WORK/shared" --database "$(url two)" --relay-dir "$WORK/shared/relay"
start_service b "$P4" --data-dir "$WORK/shared" --database "$(url two)" --relay-dir "$WORK/shared/relay"

# nginx round robin over the two, as docs/nginx-several-instances.conf does.
NGINX_PORT=$(free_port)
nginx_launch 1024 "  upstream trovanti { server 127.0.0.1:$P3; server 127.0.0.1:$P4; keepalive 32; }
  server {
    listen 127.0.0.1:$NGINX_PORT;
    proxy_http_version 1.1;
    proxy_set_header Connection \"\";
    proxy_set_header Host \$http_host;
    proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
    location / { proxy_pass http://trovanti; proxy_buffering off; proxy_read_timeout 120s; }
  }"

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); build $BUILD_TYPE"
"$BUILD_DIR/bench/service/bench_instances" --rounds "${1:-5}" --seconds "${2:-5}" \
  "sqlite=http://127.0.0.1:$P1" "postgresql=http://127.0.0.1:$P2" "2x-pg+nginx=http://127.0.0.1:$NGINX_PORT" \
  --push "http://127.0.0.1:$P3" "http://127.0.0.1:$P4"
