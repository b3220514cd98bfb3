#!/bin/sh
# check_translations.sh SOURCE_DIR: fails when a user-visible text of the application has no
# Korean or Japanese translation, or when a translation file still holds texts the code no
# longer has. lupdate runs on copies, so the tracked files are never touched.
set -u
src="$1"
LUPDATE=$(command -v lupdate || echo /usr/lib/qt5/bin/lupdate)
[ -x "$LUPDATE" ] || { echo "check_translations: lupdate is not installed (scripts/install-deps.sh installs it)" >&2; exit 2; }
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
cp "$src"/resources/lang/lang_ko.ts "$src"/resources/lang/lang_ja.ts "$tmp"/ || exit 2
"$LUPDATE" -silent -locations none -no-obsolete "$src/app" -ts "$tmp/lang_ko.ts" "$tmp/lang_ja.ts" || exit 2
status=0
for lang in ko ja; do
    before=$(grep -c '<message' "$src/resources/lang/lang_$lang.ts")
    after=$(grep -c '<message' "$tmp/lang_$lang.ts")
    missing=$(grep -c 'type="unfinished"' "$tmp/lang_$lang.ts")
    if [ "$missing" -ne 0 ]; then
        echo "lang_$lang.ts: $missing texts without a translation:"
        grep -B3 'type="unfinished"' "$tmp/lang_$lang.ts" | grep '<source>' | head -20
        status=1
    fi
    if [ "$after" -ne "$before" ]; then
        echo "lang_$lang.ts: holds $before texts, the code has $after (texts the code no longer uses?)"
        status=1
    fi
done
# English holds only the plural forms ("1 File", "2 Files") of the texts written with %n.
cp "$src"/resources/lang/lang_en.ts "$tmp"/ || exit 2
"$LUPDATE" -silent -locations none -no-obsolete -pluralonly "$src/app" -ts "$tmp/lang_en.ts" || exit 2
if grep -q 'type="unfinished"' "$tmp/lang_en.ts"; then
    echo "lang_en.ts: plural forms missing (lupdate -pluralonly -locations none -no-obsolete app -ts resources/lang/lang_en.ts):"
    grep -B3 'type="unfinished"' "$tmp/lang_en.ts" | grep '<source>' | head -20
    status=1
fi
[ $status -eq 0 ] || echo "update with: lupdate -locations none -no-obsolete app -ts resources/lang/lang_ko.ts resources/lang/lang_ja.ts, then translate every unfinished text"
exit $status
