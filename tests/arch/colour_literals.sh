#!/bin/sh
# colour_literals.sh UI_DIR PALETTE...: fails, listing the lines, when a source under UI_DIR writes
# a colour of its own instead of naming one of the palette: "#rrggbb", rgb(), rgba(), a QColor made
# of numbers, a name or a Qt colour, Qt::white and the other global colours, a colour word in a style
# sheet or in rich text, or six bare hex digits in quotes. The PALETTE files (paths under UI_DIR)
# are where the colours are written, and are left out. A missing folder or palette file, or a grep
# that cannot read, fails too: a check that looks at nothing must not pass.
set -u
ui=$1
shift
[ -d "$ui" ] || { echo "colour_literals: no folder $ui" >&2; exit 2; }
[ $# -gt 0 ] || { echo "colour_literals: no palette file named" >&2; exit 2; }
skip=
for file in "$@"; do
    [ -f "$ui/$file" ] || { echo "colour_literals: no palette file $ui/$file" >&2; exit 2; }
    skip="$skip|$ui/$file"
done
skip=${skip#|}
words='white|black|red|green|blue|gray|grey|yellow|orange|purple|pink|brown|silver|navy|maroon|teal|olive|lime|aqua|fuchsia|cyan|magenta'
pattern="#[0-9a-fA-F]{3}([0-9a-fA-F]{3}([0-9a-fA-F]{2})?)?([^0-9a-zA-Z_]|\$)"
pattern="$pattern|rgba?[[:space:]]*\\(|hsla?[[:space:]]*\\("
pattern="$pattern|QColor[[:space:]]*[({][[:space:]]*([\"0-9]|Qt::)|QColor[[:space:]]+[a-zA-Z_]+[[:space:]]*[({][[:space:]]*[\"0-9]"
pattern="$pattern|Qt::(white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta|yellow|darkYellow|gray|darkGray|lightGray)([^a-zA-Z]|\$)"
pattern="$pattern|qRgba?[[:space:]]*\\(|fromRgb|fromHsv|setNamedColor|\"[0-9a-fA-F]{6}\""
pattern="$pattern|(color|background|background-color|border[a-z-]*|outline|fill)[[:space:]]*[:=]([^;\"}]*[^a-zA-Z-])?($words)([^a-zA-Z-]|\$)"
out=$(grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$ui")
case $? in
0 | 1) ;;
*) echo "colour_literals: cannot search $ui" >&2; exit 2 ;;
esac
found=$(printf '%s\n' "$out" | grep -vE "^($skip):" | grep -v '^$')
if [ -n "$found" ]; then
    echo "colours written outside the palette ($*); name them there and use Palette:: or @name:"
    printf '%s\n' "$found"
    exit 1
fi
exit 0
