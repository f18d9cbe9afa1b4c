#!/usr/bin/env python3
# Whether two PNG files hold the same picture: the same size and the same
# colour and opacity in every pixel, however each is packed (optipng may
# choose another colour type or bit depth for the same pixels). Exit status 0
# when they do, 1 when they don't, 2 when one can't be read.
#   same-pixels.py A.png B.png
import struct
import sys
import zlib


def rgba(path):
    """The picture as (width, height, bytes of RGBA, 8 bits each)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG')
    pos, idat, palette, trns = 8, [], b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = body
        elif kind == b'tRNS':
            trns = body
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
    if interlace:
        raise ValueError('interlaced')
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(b''.join(idat))
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = prev[i]
            c = prev[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    out = bytearray()
    for line in rows:
        if depth < 8:
            per = 8 // depth
            samples = [(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1) for x in range(width)]
        elif depth == 16:
            samples = list(line[0::2])
        else:
            samples = list(line)
        for x in range(width):
            px = samples[x * channels:(x + 1) * channels]
            if colour == 3:
                i = px[0]
                r, g, b = palette[3 * i:3 * i + 3]
                alpha = trns[i] if trns and i < len(trns) else 255
            elif colour in (0, 4):
                v = px[0] * 255 // ((1 << depth) - 1) if depth < 8 else px[0]
                r = g = b = v
                alpha = px[1] if colour == 4 else 255
                if colour == 0 and trns and struct.unpack('>H', trns[:2])[0] == px[0]:
                    alpha = 0
            else:
                r, g, b = px[:3]
                alpha = px[3] if colour == 6 else 255
                if colour == 2 and trns and depth == 8 and tuple(trns[1::2][:3]) == (r, g, b):
                    alpha = 0
            out += bytes((r, g, b, alpha))
    return width, height, bytes(out)


try:
    a, b = rgba(sys.argv[1]), rgba(sys.argv[2])
except (OSError, ValueError, KeyError, zlib.error, struct.error) as e:
    print(f'same-pixels: {e}', file=sys.stderr)
    sys.exit(2)
sys.exit(0 if a == b else 1)
