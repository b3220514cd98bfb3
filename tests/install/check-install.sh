#!/usr/bin/env bash
# Installs the build as a distribution package would (DESTDIR, prefix /usr) and checks what lands:
# the three programs with one version, the service's sandboxed systemd unit, its user and
# settings, the metainfo, the manual pages, the completions and a desktop entry that takes files.
#   check-install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
root=$(mktemp -d /tmp/trovanti-root-XXXXXX)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
fail() { echo "check-install: $*" >&2; exit 1; }

for program in trovanti trovanti-cli trovanti-service; do
  [[ -x $root/usr/bin/$program ]] || fail "no /usr/bin/$program"
done
# One version everywhere: the one project() sets.
app=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/trovanti" --version)
cli=$("$root/usr/bin/trovanti-cli" --version)
service=$("$root/usr/bin/trovanti-service" --version)
[[ $app == "Trovanti $version" ]] || fail "trovanti --version said: $app"
[[ $cli == "trovanti-cli $version" ]] || fail "trovanti-cli --version said: $cli"
[[ $service == "trovanti-service $version" ]] || fail "trovanti-service --version said: $service"

# The desktop client's engine library sits in its private folder, and the installed program finds it
# there: started without a window, it opens the engine at once and says so in its console log.
engine=$(find "$root/usr/lib" -path '*/trovanti/libtrovanti-engine.so')
[[ -n $engine ]] || fail "no libtrovanti-engine.so in a trovanti folder under /usr/lib"
home=$root/home-of-test
mkdir -p "$home/run" && chmod 700 "$home/run"
closed=http://127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen \
  TROVANTI_API_URL=$closed/api/v1/ TROVANTI_PUSH_URL=$closed/push/v1/ TROVANTI_ANALYTICS_URL= \
  "$root/usr/bin/trovanti" --console >"$home/console.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  grep -q 'EngineLibrary: engine' "$home/console.log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
grep -q 'EngineLibrary: engine loaded' "$home/console.log" ||
  fail "the installed program did not load its engine: $(tail -5 "$home/console.log")"

unit=$root/usr/lib/systemd/system/trovanti-service.service
[[ -f $unit ]] || fail "no systemd unit"
grep -qx 'ExecStart=/usr/bin/trovanti-service --config /etc/trovanti-service/trovanti-service.conf --data-dir /var/lib/trovanti-service' "$unit" ||
  fail "the unit does not start the installed program with the installed settings: $(grep ExecStart= "$unit")"
grep -qx 'ExecReload=/bin/kill -HUP $MAINPID' "$unit" || fail "the unit has no reload by SIGHUP"
grep -qx 'StateDirectory=trovanti-service' "$unit" || fail "the unit has no state directory"
grep -qx 'User=trovanti-service' "$unit" || fail "the unit does not run as its own user"
[[ -f $root/usr/lib/sysusers.d/trovanti-service.conf ]] || fail "no sysusers.d entry"
grep -q '^u trovanti-service ' "$root/usr/lib/sysusers.d/trovanti-service.conf" || fail "sysusers.d makes no user"
[[ -f $root/etc/trovanti-service/trovanti-service.conf ]] || fail "no /etc/trovanti-service/trovanti-service.conf"
[[ -f $root/etc/logrotate.d/trovanti-service ]] || fail "no logrotate entry"
if command -v systemd-analyze >/dev/null; then
  report=$(systemd-analyze security --offline=yes "$unit" 2>&1) || true
  exposure=$(sed -n 's/.*Overall exposure level for trovanti-service.service: \([0-9.]*\).*/\1/p' <<<"$report")
  [[ -n $exposure ]] || fail "systemd-analyze gave no exposure: $report"
  awk -v e="$exposure" 'BEGIN { exit !(e <= 3.0) }' || fail "exposure $exposure is above 3.0"
  echo "check-install: unit exposure $exposure"
else
  echo "check-install: systemd-analyze missing, exposure not measured"
fi

metainfo=$root/usr/share/metainfo/com.kalvex.Trovanti.metainfo.xml
[[ -f $metainfo ]] || fail "no metainfo"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "metainfo does not validate: $(appstreamcli validate --no-net "$metainfo")"

for page in man1/trovanti.1 man1/trovanti-cli.1 man8/trovanti-service.8; do
  [[ -f $root/usr/share/man/$page ]] || fail "no manual page $page"
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$root/usr/share/man/$page" 2>&1)
  [[ -z $warnings ]] || fail "$page: $warnings"
done

bash_completion=$root/usr/share/bash-completion/completions/trovanti-cli
zsh_completion=$root/usr/share/zsh/vendor-completions/_trovanti-cli
fish_completion=$root/usr/share/fish/vendor_completions.d/trovanti-cli.fish
for f in "$bash_completion" "$zsh_completion" "$fish_completion"; do [[ -f $f ]] || fail "no $f"; done
bash -n "$bash_completion" || fail "bash completion does not parse"
grep -q -- "-l data-dir" "$fish_completion" || fail "fish completion lacks --data-dir"
grep -q -- "'--data-dir:directory:_files -/'" "$zsh_completion" || fail "zsh completion lacks --data-dir"
if command -v zsh >/dev/null; then zsh -n "$zsh_completion" || fail "zsh completion does not parse"; fi
if command -v fish >/dev/null; then fish -n "$fish_completion" || fail "fish completion does not parse"; fi

desktop=$root/usr/share/applications/trovanti.desktop
grep -qx 'Exec=trovanti %F' "$desktop" || fail "desktop entry does not take files"
grep -qx 'MimeType=application/octet-stream;inode/directory;' "$desktop" || fail "desktop entry names no file types"
grep -q '^\[Desktop Action send\]' "$desktop" || fail "desktop entry has no send action"
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
echo "check-install: programs, unit, metainfo, manual pages, completions and desktop entry in place"
