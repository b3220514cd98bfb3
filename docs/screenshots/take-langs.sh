#!/usr/bin/env bash
# Takes the main screens in Korean and Japanese at 100 % (the language follows LANG): the send
# window with files, the waiting window with a real key and its QR code, the key-entry dialog,
# the settings pages (signed in against a local service) and the shared-links pop-up.
#   docs/screenshots/take-langs.sh [BUILD_DIR]
# Needs a built trovanti, its demos and trovanti-service, the desktop-shot tool and imagemagick.
# The main window in both languages comes from take.sh.
set -euo pipefail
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

# take LANG NAME OUT WAIT COMMAND...: one scene; a display that came up too late leaves a black
# picture, so it is taken again.
take() {
  local lang=$1 name=$2 out=$3 wait=$4
  shift 4
  for attempt in 1 2 3; do
    fresh_home "$name-$lang-$attempt" $'NOTIPOPUP=true\n'
    env LC_ALL=$lang.UTF-8 LANG=$lang.UTF-8 "$shot" --size 1600x1000 --wait "$wait" "$work/$name.png" -- "$@" \
      >/dev/null
    trim "$work/$name.png" "$out" 2>/dev/null || true
    [[ $(identify -format '%w' "$out" 2>/dev/null || echo 0) -gt 50 ]] && return 0
  done
  echo "take-langs: $name in $lang stayed black" >&2
  return 1
}

n=0
for lang in ko_KR ja_JP; do
  short=${lang%_*}
  take $lang send-files "$here/send-files-$short.png" 6 "$build/tests/app/trovanti-send-demo" send-files \
    "$files/Quarterly report.pdf" "$files/notes.txt" "$files/Holiday 2026"
  take $lang receive "$here/receive-$short.png" 6 "$build/tests/app/trovanti-send-demo" receive
  take $lang waiting "$here/waiting-$short.png" 6 \
    "$build/app/trovanti" --device "*" --files "$files/Quarterly report.pdf|$files/Holiday 2026"
  for page in profile preference information; do
    n=$((n + 1))
    take $lang settings-$page "$here/settings-$page-$short.png" 6 "$build/tests/app/trovanti-settings-demo" \
      $page "lang$n@example.com" "demo-password-$n"
  done
  take $lang share-links "$here/share-links-$short.png" 10 "$build/tests/app/trovanti-share-demo" \
    "$files/Quarterly report.pdf|$files/budget.xlsx" "$files/Trip photos"
done
ls -1 "$here"/*-ko.png "$here"/*-ja.png
