#!/usr/bin/env bash
# The web build gives the same bytes from any folder, and so on any machine:
# the game's wasm and JavaScript are built a second time from a copy of the
# sources in another folder (a build folder elsewhere too), and the data
# packages are made again from a copy of the pictures whose files were
# written in the opposite order, and the page is stamped again; all of it
# has to match the site built before, byte for byte. No site file may name a
# source, build or home folder. About 40 s here: the second build compiles
# only the game.
#
#   reproducible.sh SOURCE_DIR BUILD_DIR WEB_DEPS
set -euo pipefail
source_dir=$1 build=$2 deps=$3
site=$build/site
work=$(mktemp -d /tmp/huemunch-elsewhere-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The sources as they are now, committed or not.
copy=$work/another/checkout
mkdir -p "$copy"
(cd "$source_dir" && git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$copy")

cmake -S "$copy" -B "$work/b" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DHUEMUNCH_WERROR=ON -DHUEMUNCH_TESTS=OFF \
  -DHUEMUNCH_WEB_DEPS="$deps" > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
NODE_PATH=/usr/share/nodejs cmake --build "$work/b" --target huemunch_web > "$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; exit 1; }

status=0
for f in huemunch.wasm huemunch.js huemunch-text.wasm huemunch-text.js; do
  cmp "$site/$f" "$work/b/site/$f" || { echo "FAIL: $f differs when built in another folder"; status=1; }
done

# The pictures copied file by file in reverse order, so that the folder
# lists them in another order than the build's own.
for folder in sd hd1 hd2 fonts sounds; do
  from=$build/resources/$folder to=$work/pictures/$folder
  mkdir -p "$to"
  (cd "$from" && find . -type f | sort -r | while read -r f; do
     mkdir -p "$to/$(dirname "$f")"; cp "$f" "$to/$f"; done)
  files_too=()
  [[ $folder == sd || $folder == hd1 || $folder == hd2 ]] && files_too=(--files)
  python3 "$source_dir/tools/web-pack.py" --folder "$to" --name "$folder" --site "$work/packages" "${files_too[@]}"
  for f in "$folder.data" "$folder.json"; do
    cmp "$site/$f" "$work/packages/$f" || { echo "FAIL: $f differs when packed from another folder"; status=1; }
  done
done

# The build id (in index.html and sw.js) comes from the files alone, not from
# anything that changes between runs of the script that stamps it: run under
# two hash seeds, which order Python's sets differently.
for seed in 0 2; do
  rm -rf "$work/stamped" && cp -r "$site" "$work/stamped"
  PYTHONHASHSEED=$seed python3 "$source_dir/tools/web-site.py" --page "$source_dir/src/platform/web/page" \
    --icon "$source_dir/assets/icon/huemunch.svg" --rsvg "$(command -v rsvg-convert)" --site "$work/stamped" \
    --brotli "$(command -v brotli)" --first-pictures "$build/first-pictures.json"
  for f in build-id.txt index.html sw.js; do
    cmp "$site/$f" "$work/stamped/$f" || { echo "FAIL: $f differs when stamped again (hash seed $seed)"; status=1; }
  done
done

for leak in "$source_dir" "$build" "$HOME" "$deps"; do
  if grep -rlF --exclude='*.br' --exclude='*.gz' "$leak" "$site" > "$work/leaks"; then
    echo "FAIL: $leak is named in: $(tr '\n' ' ' < "$work/leaks")"
    status=1
  fi
done
exit $status
