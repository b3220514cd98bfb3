#!/usr/bin/env bash
# Takes pushed-toast.png: the client hidden in the tray while the terminal client pushes a key to
# it, against a service of its own on loopback.
#   docs/screenshots/take-push.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
shot=${DESKTOP_SHOT:-/work/shared/tools/desktop-shot}
work=$(mktemp -d /tmp/trovanti-push-shot-XXXXXX)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/service/trovanti-service" --bind 127.0.0.1 --port "$port" --partner-port 0 --data-dir "$work/service" \
  2>/dev/null & service=$!
trap 'kill $service 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT

home=$work/home
mkdir -p "$home/data/Kalvex/Trovanti/config" "$home/run"
chmod 700 "$home/run"
printf '[General]\nPROFILE=%s\n' "Mina Park" > "$home/data/Kalvex/Trovanti/config/config.ini"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
export TROVANTI_ANALYTICS_URL= TROVANTI_DATA_DIR=$work/cli TROVANTI_PROFILE_NAME="Jun's laptop"
export TROVANTI_API_URL=http://127.0.0.1:$port/api/v1/ TROVANTI_PUSH_URL=http://127.0.0.1:$port/push/v1/
head -c 2500000 /dev/zero > "$work/holiday-photos.zip"

cat > "$work/scene.sh" <<SCENE
#!/usr/bin/env bash
"$build/app/trovanti" --tray & app=\$!
for _ in \$(seq 100); do
  id=\$(sed -n 's/^DEVID=//p' "$home/data/Kalvex/Trovanti/config/config.ini")
  [[ -n \$id ]] && break
  sleep 0.1
done
"$build/cli/trovanti-cli" send --mode upload --to "\$id" "$work/holiday-photos.zip" >/dev/null
wait \$app
SCENE
chmod +x "$work/scene.sh"
"$shot" --wait 6 "$work/push.png" -- "$work/scene.sh" >/dev/null
h=$(identify -format '%h' "$work/push.png")
convert "$work/push.png" -crop "x$((h - 32))+0+0" +repage -fuzz 1% -trim +repage -bordercolor black -border 1 \
  "$here/pushed-toast.png"
