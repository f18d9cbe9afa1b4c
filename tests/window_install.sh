#!/usr/bin/env bash
# Installing into a fresh prefix gives a desktop entry, icons, the
# resources, and an executable that finds its library relative to itself
# wherever the tree lands, and plays headless from there.
#   $1 the huemunch executable (in the build folder), $2 the resource folder
set -uo pipefail
exe=$1
build=$(dirname "$exe")
source "$(dirname "$0")/support/checks.sh"

if ! cmake --install "$build" --prefix "$work/first" >"$work/install.log" 2>&1; then
  cat "$work/install.log"; exit 1
fi

# The desktop entry starts the game by its installed path, and passes
# desktop-file-validate (Debian's desktop-file-utils).
entry=$work/first/share/applications/org.huemunch.HueMunch.desktop
if [[ -f "$entry" ]]; then
  for line in '[Desktop Entry]' 'Type=Application' 'Name=Hue Munch' "Exec=$work/first/bin/huemunch" 'Icon=huemunch' 'Categories=Game;'; do
    grep -qxF "$line" "$entry" || fail "desktop entry lacks '$line'"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/validate.log")"
  else
    fail "no desktop-file-validate (Debian's desktop-file-utils)"
  fi
else
  fail "no desktop entry"
fi

# Moved after installing: nothing but the desktop entry may point back into
# the first prefix.
mv "$work/first" "$work/prefix"
prefix=$work/prefix

for size in 48 64 128 256 512; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/huemunch.png
  if [[ -f "$png" ]]; then
    # PNG: the signature, then IHDR with the width and height, big-endian.
    [[ $(od -An -tx1 -N 8 "$png" | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "the ${size}px icon is not a PNG"
    got=$(od -An -tu1 -j 16 -N 8 "$png" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
    [[ "$got" == "${size}x${size}" ]] || fail "the ${size}x${size} icon is $got"
  else
    fail "no ${size}x${size} icon"
  fi
done
[[ -f $prefix/share/icons/hicolor/scalable/apps/huemunch.svg ]] || fail "no scalable icon"
for folder in sd hd1 hd2; do
  [[ -f $prefix/share/huemunch/$folder/monster-1.png ]] || fail "no $folder pictures installed"
done

for name in catch-green catch-purple catch-orange miss level-complete game-over button; do
  [[ -s $prefix/share/huemunch/sounds/$name.wav ]] || fail "no sound $name installed"
done

installed=$prefix/bin/huemunch
if command -v readelf >/dev/null; then
  readelf -d "$installed" | grep -q 'R.*PATH.*\[\$ORIGIN/' || fail "the executable's library path is not relative to it"
  # A release build installs stripped binaries.
  if grep -q 'CMAKE_BUILD_TYPE:STRING=Rel' "$build/CMakeCache.txt" 2>/dev/null; then
    for binary in "$installed" $(find "$prefix" -name "libhuemunch.so*" -type f); do
      readelf -S "$binary" | grep -q '\.symtab' && fail "$(basename "$binary") is installed unstripped"
    done
  fi
fi
printf 'wait 0.5\nsnapshot\n' >"$work/script"
env -u LD_LIBRARY_PATH "$installed" --headless --script "$work/script" --store "$work/store" \
  --snapshots "$work/snap.jsonl" >/dev/null 2>"$work/err"
status=$?
[[ $status -eq 0 ]] || fail "the installed game: status $status: $(cat "$work/err")"
grep -q '"scene": "MainMenuScene"' "$work/snap.jsonl" 2>/dev/null || fail "the installed game showed no main menu"
[[ ! -s "$work/err" ]] || fail "the installed game complained: $(cat "$work/err")"

((failures)) && exit 1
echo "install: entry, icons, resources and a relocatable executable"
