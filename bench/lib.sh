# Shared by the bench/*/run.sh scripts (sourced, not run): build, timing and the curl+nginx reference.
# The caller sets WORK (its temp folder) and calls bench_cleanup from its EXIT trap.

BUILD_DIR=${BUILD_DIR:-build}
NGINX_PID=""
NGINX_PORT=""

# Builds the given targets; an existing build folder keeps its own configuration.
bench_build() {
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j2 --target "$@" >/dev/null
  BUILD_TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }
# mbps BYTES T0 T1
mbps() { awk -v b="$1" -v t0="$2" -v t1="$3" 'BEGIN { printf "%.1f", b / 1e6 / (t1 - t0) }'; }

# nginx_launch CONNECTIONS HTTP: runs nginx in the foreground of a background job, state under
# $WORK/nginx, with HTTP (the directives of its http block, on a loopback port the caller put in
# NGINX_PORT) after the temporary paths every bench shares; waits until it answers.
nginx_launch() {
  mkdir -p "$WORK/nginx/logs" "$WORK/nginx/tmp"
  cat > "$WORK/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
error_log $WORK/nginx/logs/error.log;
pid $WORK/nginx/nginx.pid;
events { worker_connections $1; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx/tmp;
  proxy_temp_path $WORK/nginx/tmp;
  fastcgi_temp_path $WORK/nginx/tmp;
  uwsgi_temp_path $WORK/nginx/tmp;
  scgi_temp_path $WORK/nginx/tmp;
$2
}
CONF
  nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" &
  NGINX_PID=$!
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/" && return 0; sleep 0.1; done
  echo "bench: nginx did not start" >&2
  return 1
}

# nginx_start ROOT: serves ROOT (GET, and PUT through WebDAV) on a free loopback port.
nginx_start() {
  NGINX_PORT=$(free_port)
  nginx_launch 64 "  sendfile on;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $1;
    client_max_body_size 0;
    location / { dav_methods PUT; create_full_put_path on; }
  }"
}

nginx_stop() {
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
  NGINX_PID=""
}

# make_test_ca DIR: a CA made here and a certificate it signed for 127.0.0.1, for the TLS runs:
# DIR/ca.pem (what clients trust), DIR/server.pem and DIR/server.key (what the servers present).
make_test_ca() {
  local dir=$1
  mkdir -p "$dir"
  printf 'subjectAltName=IP:127.0.0.1\n' > "$dir/san.ext"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj '/CN=bench CA' \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" >/dev/null 2>&1
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
    -keyout "$dir/server.key" -out "$dir/server.csr" >/dev/null 2>&1
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 1 -extfile "$dir/san.ext" -out "$dir/server.pem" >/dev/null 2>&1
}
