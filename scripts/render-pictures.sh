#!/bin/sh
# Renders every picture source resources/svg/<group>/<name>.svg to the PNGs the program loads:
# resources/resource/<group>/<name>.png at the size the SVG gives and <name>@2x.png at twice it.
# Needs rsvg-convert (Debian package librsvg2-bin); the PNGs are committed, so builds do not.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/resources/svg"
for svg in */*.svg; do
    out="$root/resources/resource/${svg%.svg}"
    mkdir -p "$(dirname "$out")"
    rsvg-convert --zoom=1 -o "$out.png" "$svg"
    rsvg-convert --zoom=2 -o "$out@2x.png" "$svg"
done
echo "render-pictures: $(ls */*.svg | wc -l) pictures rendered"
