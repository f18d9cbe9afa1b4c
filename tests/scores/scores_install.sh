#!/usr/bin/env bash
# The service installed alone (cmake --install BUILD --component scores)
# brings the game it replays with, and starts from the prefix with no option
# naming it: its health answer carries the installed game's rules.
#   $1 the build folder
set -uo pipefail
build=$1
source "$(dirname "$0")/../support/checks.sh"

if ! cmake --install "$build" --component scores --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"; exit 1
fi
prefix=$work/prefix
for file in bin/huemunch-scores bin/huemunch share/huemunch/hd1/monster-1.png share/huemunch/fonts/fonts.txt; do
  [[ -f $prefix/$file ]] || fail "no $file installed"
done
compgen -G "$prefix/lib*/libhuemunch.so" >/dev/null || fail "no libhuemunch.so installed"
[[ ! -e $prefix/share/applications ]] || fail "the desktop entry came with the service"

# Moved, as an installed tree may be: the service finds the game beside it,
# and the game its library and pictures beside it.
mv "$prefix" "$work/moved"
prefix=$work/moved
rules=$("$prefix/bin/huemunch" --version | sed -n 's/^rules //p')
[[ -n $rules ]] || fail "the installed game has no rules id"
coproc service {
  exec env -i PATH=/usr/bin:/bin HOME="$work" "$prefix/bin/huemunch-scores" --listen 127.0.0.1:0 \
    --db "sqlite:$work/scores.sqlite3" --replays 1 2>"$work/service.err"
}
pid=$service_PID
on_exit() { kill "$pid" 2>/dev/null; }
if read -r -t 20 line <&"${service[0]}" && [[ $line == "listening on http://"* ]]; then
  health=$(python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1]).read().decode())' \
    "${line#listening on }/api/v1/health")
  [[ $health == *"\"rules\":\"$rules\""* ]] || fail "health: $health, wanted rules $rules"
else
  fail "the installed service did not start: $(cat "$work/service.err")"
fi
((failures)) && exit 1
echo "installed alone, the service replays with $prefix/bin/huemunch (rules $rules)"
