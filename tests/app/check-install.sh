#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the program, the menu entry and the
# icons land where freedesktop desktops look for them.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/trovanti-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component trovanti >/dev/null
fail() { echo "check-install: $*" >&2; exit 1; }
[[ -x $prefix/bin/trovanti ]] || fail "no bin/trovanti"
[[ -n $(find "$prefix/lib" -path '*/trovanti/libtrovanti-engine.so') ]] || fail "no lib/.../trovanti/libtrovanti-engine.so"
desktop=$prefix/share/applications/trovanti.desktop
[[ -f $desktop ]] || fail "no share/applications/trovanti.desktop"
grep -qx 'Exec=trovanti %F' "$desktop" || fail "menu entry does not start trovanti"
grep -qx 'Icon=trovanti' "$desktop" || fail "menu entry names no icon"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/trovanti.png
  [[ -f $icon ]] || fail "no icon of ${size}x${size}"
  # A PNG's width and height are big-endian words at bytes 16 and 20.
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$icon")
  w=$(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 )) h=$(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 ))
  [[ $w == "$size" && $h == "$size" ]] || fail "icon ${size}x${size} is ${w}x${h}"
done
[[ -f $prefix/share/icons/hicolor/scalable/apps/trovanti.svg ]] || fail "no scalable icon"
# The installed program answers without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/trovanti" --version)
[[ $out == "Trovanti "* ]] || fail "--version said: $out"
echo "check-install: program, menu entry and icons in place"
