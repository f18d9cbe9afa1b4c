#!/usr/bin/env python3
"""The web build's huemunch.wasm by library: the code of each function, put
down to the archive (or the game's own objects) that defines it.

  bench/web-size.py [BUILD]        (default build/web, after it is built)

Needs the symbol map that the web build writes beside the site
(huemunch.symbols) and llvm-nm from the emscripten toolchain."""
import collections
import glob
import os
import pathlib
import re
import subprocess
import sys

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else 'build/web')
wasm = (build / 'site' / 'huemunch.wasm').read_bytes()
symbols = {}
for line in (build / 'huemunch.symbols').read_text().splitlines():
    index, _, name = line.partition(':')
    # Demangled, with the characters that a name section can't hold escaped (\28 for '(').
    symbols[int(index)] = re.sub(r'\\([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), name)


def leb(data, pos):
    result = shift = 0
    while True:
        b = data[pos]
        pos += 1
        result |= (b & 0x7f) << shift
        shift += 7
        if b < 0x80:
            return result, pos


sections = collections.Counter()
imported_functions = 0
bodies = []
pos = 8
while pos < len(wasm):
    kind = wasm[pos]
    size, start = leb(wasm, pos + 1)
    end = start + size
    sections[{1: 'type', 2: 'import', 3: 'function', 7: 'export', 10: 'code', 11: 'data'}.get(kind, f'other')] += size
    if kind == 2:
        count, p = leb(wasm, start)
        for _ in range(count):
            for _ in range(2):  # module and field names
                n, p = leb(wasm, p)
                p += n
            what = wasm[p]
            p += 1
            if what == 0:
                imported_functions += 1
                _, p = leb(wasm, p)
            elif what == 1:
                p += 1
                flags, p = leb(wasm, p)
                _, p = leb(wasm, p)
                if flags & 1:
                    _, p = leb(wasm, p)
            elif what == 2:
                flags, p = leb(wasm, p)
                _, p = leb(wasm, p)
                if flags & 1:
                    _, p = leb(wasm, p)
            elif what == 3:
                p += 2
    elif kind == 10:
        count, p = leb(wasm, start)
        for _ in range(count):
            n, q = leb(wasm, p)
            bodies.append(q + n - p)
            p = q + n
    pos = end

# Which archive or object defines each name.
owner = {}
deps = (build / 'web-deps.txt').read_text().strip() + '/lib'  # written by the configure step

sysroot = '/usr/share/emscripten/cache/sysroot/lib/wasm32-emscripten'
archives = [(pathlib.Path(a).stem.removeprefix('lib'), a) for a in sorted(glob.glob(f'{deps}/*.a'))] if deps else []
archives += [(n, f'{sysroot}/lib{n}.a') for n in
             ('c++-noexcept', 'c++abi-noexcept', 'c', 'emmalloc', 'compiler_rt', 'html5', 'GL', 'stubs', 'noexit')]
objects = glob.glob(str(build / 'CMakeFiles' / 'huemunch_web_code.dir' / '**' / '*.o'), recursive=True)
for label, files in [('the game and its engine', objects)] + [(n, [a]) for n, a in archives]:
    files = [f for f in files if os.path.exists(f)]
    if not files:
        continue
    out = subprocess.run(['llvm-nm-14', '--defined-only', '--no-sort', '-C', *files],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split(' ', 2)
        if len(parts) == 3 and parts[1] in 'TtWw':
            owner.setdefault(parts[2], label)

by_library = collections.Counter()
for i, size in enumerate(bodies):
    name = symbols.get(imported_functions + i, symbols.get(i, ''))
    by_library[owner.get(name, 'other (emscripten runtime, unnamed)')] += size

total = len(wasm)
print(f'huemunch.wasm: {total / 1024:.0f} KiB; code {sections["code"] / 1024:.0f} KiB, '
      f'data {sections["data"] / 1024:.0f} KiB, the rest {(total - sections["code"] - sections["data"]) / 1024:.0f} KiB')
for label, size in by_library.most_common():
    print(f'  {label:40s} {size / 1024:7.0f} KiB  {100 * size / sections["code"]:4.1f} % of the code')
