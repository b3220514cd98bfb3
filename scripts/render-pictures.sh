#!/usr/bin/env bash
# Renders the pictures of the resource collection from their SVG sources:
#   resources/svg/<folder>/<name>.svg -> resources/resource/<folder>/<name>.png and <name>@2x.png
#   resources/svg/app/trovanti.svg    -> resources/icons/hicolor/<size>/apps/trovanti.png (and scalable),
#                                        resources/resource/common/application.ico
# and writes resources/resources.qrc listing every picture. The PNGs are committed, so a build
# needs none of the tools here; run this after changing an SVG.
# Needs rsvg-convert (librsvg2-bin) and convert (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=resources/svg
OUT=resources/resource

size_of() { # width and height attributes of the root element
  sed -n 's/.*<svg[^>]* width="\([0-9.]*\)" height="\([0-9.]*\)".*/\1 \2/p' "$1" | head -n1
}

count=0
while IFS= read -r svg; do
  rel=${svg#"$SRC"/}
  case "$rel" in app/* | anim/*) continue ;; esac
  base=$OUT/${rel%.svg}
  mkdir -p "$(dirname "$base")"
  read -r w h < <(size_of "$svg")
  rsvg-convert -w "${w%.*}" -h "${h%.*}" -o "$base.png" "$svg"
  rsvg-convert -w "$(( ${w%.*} * 2 ))" -h "$(( ${h%.*} * 2 ))" -o "$base@2x.png" "$svg"
  count=$((count + 1))
done < <(find "$SRC" -name '*.svg' | sort)

# Animations: each SVG under anim/ is drawn 12 times, its first transform moved one step further
# each time (a turn for "rotate", 24 pixels for "translate"), and the frames joined into a GIF.
frames=$(mktemp -d)
for svg in "$SRC"/anim/*.svg; do
  name=$(basename "$svg" .svg)
  read -r w h < <(size_of "$svg")
  for i in $(seq 0 11); do
    sed -e "0,/rotate(0 /s//rotate($((i * 30)).0 /" -e "0,/translate(0 0)/s//translate($((i * 2)) 0)/" \
      "$svg" > "$frames/f.svg"
    rsvg-convert -w "${w%.*}" -h "${h%.*}" -o "$frames/$(printf %02d "$i").png" "$frames/f.svg"
  done
  convert -delay 8 -loop 0 -dispose background "$frames"/[0-9]*.png "$OUT/common/$name.gif"
  rm -f "$frames"/*.png
done
mv "$OUT/common/progress_bar.gif" "$OUT/room/progress_bar.gif"
rm -rf "$frames"

# The application icon in the sizes of the freedesktop icon theme, and the window icon file.
icons=resources/icons/hicolor
for s in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "$icons/${s}x${s}/apps"
  rsvg-convert -w $s -h $s -o "$icons/${s}x${s}/apps/trovanti.png" "$SRC/app/trovanti.svg"
done
mkdir -p "$icons/scalable/apps"
cp "$SRC/app/trovanti.svg" "$icons/scalable/apps/trovanti.svg"
# The window and tray icon stops at 64 px: every size is decoded and handed to the window system
# before the window first paints, and a launcher or task switcher wanting more takes the theme icon.
convert "$icons/16x16/apps/trovanti.png" "$icons/24x24/apps/trovanti.png" "$icons/32x32/apps/trovanti.png" \
  "$icons/48x48/apps/trovanti.png" "$icons/64x64/apps/trovanti.png" "$OUT/common/application.ico"

# The resource list: every picture under resources/resource (translations are added by the build).
{
  echo '<!DOCTYPE RCC>'
  echo '<RCC version="1.0">'
  echo '<qresource prefix="/">'
  (cd resources && find resource -type f \( -name '*.png' -o -name '*.ico' -o -name '*.gif' \) | LC_ALL=C sort |
    sed 's|^|    <file>|; s|$|</file>|')
  echo '</qresource>'
  echo '</RCC>'
} > resources/resources.qrc
echo "render-pictures: $count pictures rendered (1x and 2x), application icon in $(ls "$icons" | wc -l) sizes"
