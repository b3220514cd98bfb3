#!/usr/bin/env bash
# Takes the screenshots of the README: the client on a private X display with a window manager
# and a tray host (desktop-shot), at 100 % and 200 %, and the main window in Korean and Japanese.
#   docs/screenshots/take.sh [BUILD_DIR]
# Needs a built trovanti and trovanti-toast-demo, the desktop-shot tool, xdotool and imagemagick.
set -euo pipefail
. "$(dirname "$0")/lib.sh" shots "${1:-}"

# What runs inside the display: the client, then the clicks of one scene.
cat > "$work/scene.sh" <<'SCENE'
#!/usr/bin/env bash
scene=$1 scale=$2 bin=$3
if [[ $scene == traymenu ]]; then
  # In the tray only, as after closing the window.
  "$bin" --tray & app=$!
  sleep 2.5
else
  "$bin" & app=$!
  win=$(xdotool search --sync --onlyvisible --name '^Trovanti$' | head -n1)
  sleep 1.5
fi
case $scene in
  usermenu)  # the user box sits at the top left of the home card
    xdotool mousemove --window "$win" $((30 * scale)) $((20 * scale)) click 1 ;;
  traymenu)  # the tray icon is the last one in the panel's tray, bottom right
    read -r w h < <(xdotool getdisplaygeometry)
    xdotool mousemove $((w - 150)) $((h - 15)) click 3 ;;
esac
wait $app
SCENE
chmod +x "$work/scene.sh"

for scale in 1 2; do
  size=1600x1000
  # 200 % on the same screen: the windows must fit it (device-independent 800 x 500).
  suffix=$([[ $scale == 2 ]] && echo "@200" || echo "")
  for scene in main usermenu traymenu; do
    fresh_home "$scene$scale"
    "$shot" --scale $scale --size $size --wait 6 "$work/$scene.png" -- \
      "$work/scene.sh" $scene $scale "$build/app/trovanti" >/dev/null
    if [[ $scene == traymenu ]]; then
      # The tray and its menu: the bottom right corner of the screen, panel included.
      read -r w h < <(identify -format '%w %h\n' "$work/$scene.png")
      cw=$((160 * scale + 250)) ch=$((90 * scale + 40))
      convert "$work/$scene.png" -crop "${cw}x${ch}+$((w - cw))+$((h - ch))" +repage "$here/traymenu$suffix.png"
    else
      trim "$work/$scene.png" "$here/$scene$suffix.png"
    fi
  done
  fresh_home "toast$scale"
  "$shot" --scale $scale --size $size --wait 4 "$work/toast.png" -- "$build/tests/app/trovanti-toast-demo" >/dev/null
  # Toasts may stand over the panel (a tray host that reserves no room for it): the corner only.
  read -r w h < <(identify -format '%w %h\n' "$work/toast.png")
  cw=$((330 * scale)) ch=$((360 * scale))
  convert "$work/toast.png" -crop "${cw}x${ch}+$((w - cw))+$((h - ch))" +repage \
    -fuzz 1% -trim +repage -bordercolor black -border 1 "$here/toasts$suffix.png"
done

for lang in ko_KR ja_JP; do
  fresh_home "$lang"
  LC_ALL=$lang.UTF-8 LANG=$lang.UTF-8 "$shot" --wait 4 "$work/$lang.png" -- "$build/app/trovanti" >/dev/null
  trim "$work/$lang.png" "$here/main-${lang%_*}.png"
done
ls -1 "$here"/*.png
