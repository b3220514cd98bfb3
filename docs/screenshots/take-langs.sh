#!/usr/bin/env bash
# Takes the main screens in Korean and Japanese at 100 % and at 200 % (the language follows LANG):
# the send window with files, the waiting window with a real key and its QR code, the key-entry
# dialog, the settings pages (signed in against a local service), the sign-in dialog with the
# message of a refused sign-in and the shared-links pop-up; at 200 % the main window too (at 100 %
# it comes from take.sh). Pictures at 200 % are named NAME-LANG@200.png.
#   docs/screenshots/take-langs.sh [--scale 1|2] [BUILD_DIR]
# Needs a built trovanti, its demos and trovanti-service, the desktop-shot tool and imagemagick.
set -euo pipefail
scales="1 2"
if [[ ${1:-} == --scale ]]; then
  scales=$2
  shift 2
fi
. "$(dirname "$0")/lib.sh" langshots "${1:-}"

files=$work/files
mkdir -p "$files/Holiday 2026/raw" "$files/Trip photos"
head -c 3481234 /dev/zero > "$files/Quarterly report.pdf"
head -c 84211 /dev/zero > "$files/notes.txt"
head -c 1843200 /dev/zero > "$files/Holiday 2026/beach.jpg"
head -c 9000000 /dev/zero > "$files/Holiday 2026/raw/IMG_0412.CR2"
head -c 48211 /dev/urandom > "$files/budget.xlsx"
for n in 1 2 3; do head -c $((600000 + n * 1000)) /dev/urandom > "$files/Trip photos/IMG_00$n.jpg"; done

start_service
export TROVANTI_API_URL=http://127.0.0.1:$port/api/v1/

# take LANG SCALE NAME OUT WAIT COMMAND...: one scene on a 1600 x 1000 screen; a display that came up
# too late leaves a black picture, so it is taken again.
take() {
  local lang=$1 scale=$2 name=$3 out=$4 wait=$5
  shift 5
  for attempt in 1 2 3; do
    fresh_home "$name-$lang-$scale-$attempt" $'NOTIPOPUP=true\n'
    env LC_ALL=$lang.UTF-8 LANG=$lang.UTF-8 "$shot" --scale "$scale" --size 1600x1000 --wait "$wait" \
      "$work/$name.png" -- "$@" >/dev/null
    trim "$work/$name.png" "$out" 2>/dev/null || true
    [[ $(identify -format '%w' "$out" 2>/dev/null || echo 0) -gt 50 ]] && return 0
  done
  echo "take-langs: $name in $lang at ${scale}x stayed black" >&2
  return 1
}

n=0
for scale in $scales; do
  at=$([[ $scale == 2 ]] && echo "@200" || echo "")
  for lang in ko_KR ja_JP; do
    short=${lang%_*}
    pic() { echo "$here/$1-$short$at.png"; }
    if [[ $scale == 2 ]]; then
      take $lang $scale main "$(pic main)" 4 "$build/app/trovanti"
    fi
    take $lang $scale send-files "$(pic send-files)" 6 "$build/tests/app/trovanti-send-demo" send-files \
      "$files/Quarterly report.pdf" "$files/notes.txt" "$files/Holiday 2026"
    take $lang $scale receive "$(pic receive)" 6 "$build/tests/app/trovanti-send-demo" receive
    take $lang $scale waiting "$(pic waiting)" 6 \
      "$build/app/trovanti" --device "*" --files "$files/Quarterly report.pdf|$files/Holiday 2026"
    for page in profile preference information; do
      n=$((n + 1))
      take $lang $scale settings-$page "$(pic settings-$page)" 6 "$build/tests/app/trovanti-settings-demo" \
        $page "lang$n-$scale@example.com" "demo-password-$n"
    done
    take $lang $scale settings-login-refused "$(pic settings-login-refused)" 6 \
      "$build/tests/app/trovanti-settings-demo" login-refused
    take $lang $scale share-links "$(pic share-links)" 10 "$build/tests/app/trovanti-share-demo" \
      "$files/Quarterly report.pdf|$files/budget.xlsx" "$files/Trip photos"
  done
done
ls -1 "$here"/*-ko*.png "$here"/*-ja*.png
