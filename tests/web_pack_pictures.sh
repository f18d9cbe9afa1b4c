#!/usr/bin/env bash
# The page draws pictures with the game's own PNG reader and carries no other
# decoder, so packing a picture folder for it refuses, by name, a picture that
# reader doesn't take (a palette, grey, 16-bit, interlaced or tRNS-keyed PNG,
# or no PNG at all), and packs the game's own pictures.
#   tests/web_pack_pictures.sh EXE RESOURCES
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tests/support/checks.sh"
resources=$2

# A 1x1 PNG: bit depth, colour type, interlace, and extra chunks before IDAT.
png() { # file depth colour interlace [chunk-type chunk-data]
  python3 - "$@" <<'EOF'
import struct, sys, zlib
out, depth, colour, interlace = sys.argv[1], *map(int, sys.argv[2:5])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
extra = chunk(sys.argv[5].encode(), bytes.fromhex(sys.argv[6])) if len(sys.argv) > 5 else b''
samples = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour] * depth // 8 or 1
body = (chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1, depth, colour, 0, 0, interlace)) + extra
        + chunk(b'IDAT', zlib.compress(b'\0' * (1 + samples))) + chunk(b'IEND', b''))
open(out, 'wb').write(b'\x89PNG\r\n\x1a\n' + body)
EOF
}

pack() { # folder -> status; the message in $work/said
  python3 "$top/tools/web-pack.py" --folder "$1" --name sd --site "$work/site" --files 2>"$work/said"
}

mkdir -p "$work/good"
png "$work/good/rgba.png" 8 6 0
png "$work/good/rgb.png" 8 2 0
pack "$work/good" || fail "8-bit RGB and RGBA refused: $(cat "$work/said")"

while read -r name args; do
  rm -rf "$work/bad" && mkdir -p "$work/bad"
  cp "$work/good/rgba.png" "$work/bad/"
  if [[ $name == text.png ]]; then echo "not a picture" >"$work/bad/$name"; else png "$work/bad/$name" $args; fi
  if pack "$work/bad"; then
    fail "$name packed"
  elif ! grep -q "sd/ has 1 other: $name" "$work/said"; then
    fail "$name: $(cat "$work/said")"
  fi
done <<'CASES'
palette.png 8 3 0 PLTE 000000
grey.png 8 0 0
deep.png 16 6 0
interlaced.png 8 6 1
keyed.png 8 2 0 tRNS 000000000000
text.png
CASES

# The game's own pictures, every folder.
for folder in sd hd1 hd2; do
  pack "$resources/$folder" || fail "$folder: $(cat "$work/said")"
done

((failures)) && exit 1
exit 0
