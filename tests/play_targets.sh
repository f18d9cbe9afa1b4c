#!/usr/bin/env bash
# What ./play builds is enough for the README's next commands: every file that
# `cmake --install` copies out of the build folder, and the jar and library
# that huemunch-host runs, are made on the way to ./play's targets. Checked on
# the build graph of a freshly configured folder, as ./play configures it on a
# machine without the test libraries; compiling the game a second time would
# cost CI minutes, and window_install and host_back_key run the two commands
# on the full build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ./play's own line: tools/setup.sh release TARGET...
read -r -a targets < <(sed -n 's/^"$top\/tools\/setup.sh" release //p' "$top/play")
((${#targets[@]})) || { echo "FAIL: can't find ./play's build targets"; exit 1; }

cmake --preset release -S "$top" -B "$work/build" -DHUEMUNCH_TESTS=OFF -DHUEMUNCH_BENCH=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }

python3 - "$work/build" "${targets[@]}" <<'EOF'
import os, re, subprocess, sys

build, targets = sys.argv[1], sys.argv[2:]
absolute = lambda name: os.path.normpath(os.path.join(build, name))

# Everything ./play's targets depend on, directly or not, walked through
# ninja's own graph.
made, todo = set(), list(targets)
while todo:
    out = subprocess.run(['ninja', '-C', build, '-t', 'query', *todo],
                         capture_output=True, text=True, check=True).stdout
    made.update(absolute(t) for t in todo)
    todo, section = [], None
    for line in out.splitlines():
        if line.startswith('  '):
            section = line.split(':')[0].strip() if not line.startswith('    ') else section
        if line.startswith('    ') and section == 'input':
            name = re.sub(r'^\|\|? ', '', line.strip())
            if absolute(name) not in made:
                made.add(absolute(name))
                todo.append(name)
    todo = sorted(set(todo))

failures = []
install = open(os.path.join(build, 'cmake_install.cmake')).read()
# Only what a plain `cmake --install` copies: components left out of it (the
# scores service, installed with --component scores) are not ./play's.
install = re.sub(r'if\(CMAKE_INSTALL_COMPONENT STREQUAL "(?!Unspecified)[^"]+"\)\n.*?\nendif\(\)\n', '', install, flags=re.S)
written = {os.path.normpath(p) for p in re.findall(r'file\(WRITE "([^"]+)"', install)}
for path in re.findall(r'FILES "([^"]+)"', install):
    if not path.startswith(build + '/') or os.path.normpath(path) in written:
        continue  # a source file, or one the install step writes itself
    if path.endswith('/'):
        if not any(m.startswith(path) for m in made):
            failures.append(f'cmake --install copies the folder {path}, which nothing of ./play fills')
    elif os.path.normpath(path) not in made:
        failures.append(f'cmake --install copies {path}, which ./play does not build')

host = open(os.path.join(build, 'huemunch-host')).read()
for label, pattern in (('jar', r"-cp '([^']+)'"), ('library', r"-Dhuemunch\.library=([^' ]+)")):
    m = re.search(pattern, host)
    if not m:
        failures.append(f'huemunch-host names no {label}')
    elif os.path.normpath(m.group(1)) not in made:
        failures.append(f'huemunch-host runs {m.group(1)}, which ./play does not build')

for f in failures:
    print('FAIL:', f)
sys.exit(1 if failures else 0)
EOF
echo "play targets: ${targets[*]} make all that cmake --install and huemunch-host use"
