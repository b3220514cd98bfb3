#!/bin/sh
# colour_literals_selftest.sh SCRIPT: the colour check passes a tree whose colours are named, finds
# each way of writing a colour of one's own, leaves the palette alone, and fails when the folder or
# the palette file is missing.
set -u
check=$1
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/ui/kit" "$tmp/ui/room"
printf '#define P(X) X(text, 0xff000000)\nreturn QColor::fromRgba(argb); // "#rrggbb" or rgba(\n' >"$tmp/ui/kit/palette.cpp"
printf '#include "ui/kit/palette.h"\n#if 1\n#endif\n' >"$tmp/ui/kit/palette.h"
clean='#include "ui/kit/palette.h"
// A card: white with a grey frame, as the screens draw it.
void Card::paint() { painter.fillRect(rect(), Palette::surface()); setObjectName("#transTaskCore"); }
void Card::build() { setStyleSheet(Palette::sheet("#SettingTabs { color: @text; background: transparent; }")); }
QColor Card::tint(const QColor& colour) const { return colour; }'
printf '%s\n' "$clean" >"$tmp/ui/room/card.cpp"
status=0
sh "$check" "$tmp/ui" kit/palette.h kit/palette.cpp >/dev/null || { echo "a tree without colour literals failed"; status=1; }
# Each line writes a colour of its own; the check must find every one of them.
while IFS= read -r line; do
    printf '%s\n%s\n' "$clean" "$line" >"$tmp/ui/room/card.cpp"
    sh "$check" "$tmp/ui" kit/palette.h kit/palette.cpp >/dev/null
    [ $? -eq 1 ] || { echo "not found: $line"; status=1; }
done <<'CASES'
    label->setStyleSheet("color: #929292;");
    label->setStyleSheet("color: #FFF;");
    edit->setStyleSheet("border: 1px solid rgb(222, 222, 222);");
    cover->setStyleSheet("background-color: rgba(255, 255, 255, 200);");
    painter.setPen(QColor(198, 198, 198));
    painter.setPen(QColor("#c6c6c6"));
    painter.setPen(QColor(Qt::gray));
    const QColor kGrey(217, 217, 217);
    painter.fillRect(rect(), Qt::white);
    image.fill(Qt::black);
    const char* const kColour = "404040";
    title->setStyleSheet("color: white;");
    frame->setStyleSheet("border: 1px solid black; padding: 2px;");
    text->setText(tr("<font color=red>Late</font>"));
    colour.setNamedColor("orange");
CASES
# The palette itself writes the values.
printf '%s\n' "$clean" >"$tmp/ui/room/card.cpp"
printf 'X(divider, 0xffe7e7e7) /* #e7e7e7 */\nconst QString s = "color: white; background: rgb(1, 2, 3)";\n' >>"$tmp/ui/kit/palette.h"
sh "$check" "$tmp/ui" kit/palette.h kit/palette.cpp >/dev/null || { echo "the palette's own values were refused"; status=1; }
sh "$check" "$tmp/missing" kit/palette.h >/dev/null 2>&1
[ $? -eq 2 ] || { echo "a missing folder was not refused"; status=1; }
sh "$check" "$tmp/ui" kit/colours.h >/dev/null 2>&1
[ $? -eq 2 ] || { echo "a missing palette file was not refused"; status=1; }
sh "$check" "$tmp/ui" >/dev/null 2>&1
[ $? -eq 2 ] || { echo "a check without a palette file was not refused"; status=1; }
exit $status
