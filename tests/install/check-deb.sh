#!/usr/bin/env bash
# cpack -G DEB makes the two packages, with Depends from dpkg-shlibdeps, the service's files and
# its maintainer scripts (the clients need none).
#   check-deb.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
out=$(mktemp -d /tmp/trovanti-deb-XXXXXX)
trap 'rm -rf "$out"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || fail "cpack failed: $(tail -20 "$out/cpack.log")"
arch=$(dpkg --print-architecture)
clients=$out/trovanti_${version}_$arch.deb
service=$out/trovanti-service_${version}_$arch.deb
[[ -f $clients ]] || fail "no $(basename "$clients"): $(ls "$out")"
[[ -f $service ]] || fail "no $(basename "$service"): $(ls "$out")"

field() { dpkg-deb --field "$1" "$2"; }
[[ $(field "$clients" Package) == trovanti ]] || fail "clients package is named $(field "$clients" Package)"
[[ $(field "$service" Package) == trovanti-service ]] || fail "service package is named $(field "$service" Package)"
[[ $(field "$clients" Version) == "$version" ]] || fail "clients version $(field "$clients" Version)"
depends=$(field "$clients" Depends)
for lib in libc6 libqt5widgets5 libqt5dbus5 libcurl4 libqrencode4; do
  [[ $depends == *"$lib"* ]] || fail "trovanti does not depend on $lib: $depends"
done
depends=$(field "$service" Depends)
for lib in libc6 libsqlite3-0 libmicrohttpd12 systemd; do
  [[ $depends == *"$lib"* ]] || fail "trovanti-service does not depend on $lib: $depends"
done
[[ $depends != *libqt5* ]] || fail "trovanti-service depends on Qt: $depends"

contents() { dpkg-deb --contents "$1" | awk '{print $6}'; }
for f in ./usr/bin/trovanti ./usr/bin/trovanti-cli ./usr/share/applications/trovanti.desktop \
         ./usr/share/metainfo/com.kalvex.Trovanti.metainfo.xml ./usr/share/man/man1/trovanti.1 \
         ./usr/share/man/man1/trovanti-cli.1 ./usr/share/bash-completion/completions/trovanti-cli \
         ./usr/share/icons/hicolor/scalable/apps/trovanti.svg; do
  contents "$clients" | grep -qx -- "$f" || fail "trovanti lacks $f"
done
contents "$clients" | grep -q '^\./usr/lib/.*/trovanti/libtrovanti-engine\.so$' || fail "trovanti lacks the engine library"
contents "$clients" | grep -q trovanti-service && fail "trovanti carries service files"
for f in ./usr/bin/trovanti-service ./usr/lib/systemd/system/trovanti-service.service \
         ./usr/lib/sysusers.d/trovanti-service.conf ./etc/trovanti-service/trovanti-service.conf \
         ./usr/share/man/man8/trovanti-service.8; do
  contents "$service" | grep -qx -- "$f" || fail "trovanti-service lacks $f"
done
unit=$(dpkg-deb --fsys-tarfile "$service" | tar -xO ./usr/lib/systemd/system/trovanti-service.service)
grep -q '^ExecStart=/usr/bin/trovanti-service --config /etc/trovanti-service/trovanti-service.conf ' <<<"$unit" ||
  fail "packaged unit starts: $(grep ExecStart <<<"$unit")"

control=$out/control
mkdir -p "$control"
dpkg-deb --control "$service" "$control/service"
[[ -x $control/service/postinst ]] || fail "trovanti-service has no postinst"
grep -q 'systemd-sysusers trovanti-service.conf' "$control/service/postinst" || fail "postinst makes no user"
grep -qx '/etc/trovanti-service/trovanti-service.conf' "$control/service/conffiles" ||
  fail "the settings file is not a conffile"
dpkg-deb --control "$clients" "$control/clients"
ls "$control/clients" | grep -qE '^(preinst|postinst|prerm|postrm)$' && fail "trovanti has maintainer scripts"
# Installed for real where this runs as root and neither package is installed already (CI's own
# machine): the three programs print the version, the postinst made the service's user, and the
# packaged service starts and answers /health. Both packages are purged again.
if [[ $(id -u) == 0 ]] && ! dpkg -s trovanti >/dev/null 2>&1 && ! dpkg -s trovanti-service >/dev/null 2>&1; then
  purge() { dpkg --purge trovanti trovanti-service >/dev/null 2>&1 || true; rm -rf "$out"; }
  trap purge EXIT
  dpkg -i "$clients" "$service" >"$out/dpkg.log" 2>&1 || fail "dpkg -i failed: $(tail -20 "$out/dpkg.log")"
  for p in trovanti trovanti-cli trovanti-service; do
    said=$(QT_QPA_PLATFORM=offscreen /usr/bin/$p --version 2>&1) || fail "installed $p --version failed: $said"
    [[ $said == *"$version"* ]] || fail "installed $p --version says: $said"
  done
  getent passwd trovanti-service >/dev/null || fail "the postinst made no user trovanti-service"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  /usr/bin/trovanti-service --port "$port" --partner-port 0 --data-dir "$out/data" >"$out/service.log" 2>&1 &
  pid=$!
  healthy=
  for _ in $(seq 150); do
    if curl -fsS "http://127.0.0.1:$port/health" >/dev/null 2>&1; then healthy=1; break; fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
  [[ -n $healthy ]] || fail "the installed service did not answer /health: $(tail -5 "$out/service.log")"
  dpkg --purge trovanti trovanti-service >"$out/dpkg.log" 2>&1 || fail "purge failed: $(tail -20 "$out/dpkg.log")"
  [[ ! -e /usr/bin/trovanti-service ]] || fail "purge left /usr/bin/trovanti-service"
  echo "check-deb: installed with dpkg -i, ran, purged"
else
  echo "check-deb: not installed with dpkg (needs root and no trovanti package installed already)"
fi
echo "check-deb: $(basename "$clients") and $(basename "$service") made"
