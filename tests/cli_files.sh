#!/usr/bin/env bash
# Command lines that would destroy a file or hang: an output (--record,
# --result, --snapshots, --screenshots, a script's screenshot) naming the
# store or the script is refused with status 2 and one line, the file
# untouched; a FIFO with no process at its other end is said, and the run
# goes on once one comes; a file reaching `ulimit -f` is said and the run
# ends with status 1, not killed by the signal; the start options that would
# leave a dead screen are refused.
# $1: the huemunch executable, $2: the resources.
set -u
exe=$(realpath "$1")
resources=$(realpath "$2")
source "$(dirname "$0")/support/checks.sh"
pids=()
on_exit() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; }
cd "$work" || exit 1

printf 'frames 2\nsnapshot\n' >script.txt
# A store, and the script's own bytes, to see they stay as they are.
printf 'frames 2\n' | "$exe" --headless --resources "$resources" --store kept.db --script - >/dev/null 2>&1
[[ -s kept.db ]] || fail "no store made"
ln kept.db hard.db
ln -s kept.db soft.db
mkdir -p sub
sums() { md5sum kept.db script.txt; }
before=$(sums)

# --- outputs naming the store or the script: status 2, one line ------------------
# Each case: what the line must say | the arguments after the common ones.
while IFS='|' read -r says args; do
  # shellcheck disable=SC2086
  "$exe" --headless --resources "$resources" --store kept.db --script script.txt $args \
    >out.txt 2>err.txt
  status=$?
  [[ $status -eq 2 ]] || fail "'$args': status $status, expected 2 ($(head -c 300 err.txt))"
  [[ $(wc -l <err.txt) -eq 1 ]] || fail "'$args': not one line on stderr: $(head -c 300 err.txt)"
  grep -qF -- "$says" err.txt || fail "'$args': no '$says' in: $(cat err.txt)"
  [[ $(sums) == "$before" ]] || fail "'$args': the store or the script changed"
done <<CASES
--record 'kept.db' is the store|--record kept.db
--result 'hard.db' is the store|--result hard.db
--snapshots 'soft.db' is the store|--snapshots soft.db
--record './sub/../kept.db' is the store|--record ./sub/../kept.db
--snapshots '$work/kept.db' is the store|--snapshots $work/kept.db
--screenshots 'kept.db' is the store|--screenshots kept.db
--record 'script.txt' is the script|--record script.txt
--result './script.txt' is the script|--result ./script.txt
--snapshots 'script.txt' is the script|--snapshots script.txt
CASES
# Neither there yet: the store would be made where the recording goes.
printf 'frames 1\n' | "$exe" --headless --resources "$resources" --store new.db --record ./new.db \
  --script - >/dev/null 2>err.txt
status=$?
[[ $status -eq 2 && ! -e new.db ]] || fail "--store new.db --record ./new.db: status $status, $(ls new.db 2>&1)"
# The default store is the store too.
home=$work/home
mkdir -p "$home"
HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state "$exe" --headless --resources "$resources" --script script.txt \
  --snapshots /dev/null >/dev/null 2>/dev/null
default=$(find "$home" -name '*.sqlite3' -o -name '*.db' | head -1)
if [[ -n $default ]]; then
  HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state "$exe" --headless --resources "$resources" --script script.txt \
    --record "$default" >/dev/null 2>err.txt
  [[ $? -eq 2 ]] || fail "--record naming the default store ($default): not refused: $(cat err.txt)"
else
  fail "no default store made under $home"
fi

# A screenshot named onto the store: a file script is refused whole, a stream
# at that line (status 2, the run stops there).
cp kept.db shot.png
shot_before=$(md5sum shot.png)
printf 'frames 1\nscreenshot shot\n' >shots.txt
"$exe" --headless --resources "$resources" --store shot.png --script shots.txt --screenshots . \
  >/dev/null 2>err.txt
status=$?
[[ $status -eq 2 ]] || fail "screenshot onto the store, file script: status $status"
grep -q '^script:2: screenshot shot would write over the store' err.txt || fail "screenshot onto the store: said $(cat err.txt)"
printf 'frames 1\nsnapshot\nscreenshot shot\nsnapshot\n' | "$exe" --headless --resources "$resources" \
  --store shot.png --script - --screenshots . --snapshots snaps.jsonl >/dev/null 2>err.txt
status=$?
[[ $status -eq 2 && $(wc -l <snaps.jsonl) -eq 1 ]] ||
  fail "screenshot onto the store, streamed: status $status, $(wc -l <snaps.jsonl) snapshots"
[[ $(md5sum shot.png) == "$shot_before" ]] || fail "the screenshot wrote over the store"

# --- FIFOs --------------------------------------------------------------------------
# waits_then PATTERN FILE: the line comes within 5 s.
said_within() {
  local i
  for ((i = 0; i < 100; i++)); do
    grep -qF -- "$1" "$2" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
mkfifo script.fifo record.fifo store.fifo
# A script FIFO that nothing writes to yet: said, then played once a writer comes.
"$exe" --headless --resources "$resources" --store a.db --script script.fifo --snapshots snap-fifo.jsonl \
  >/dev/null 2>fifo-script.err &
game=$!
pids+=("$game")
said_within 'script.fifo is a FIFO that nothing has written to yet; waiting for a writer' fifo-script.err ||
  fail "a script FIFO with no writer: nothing said ($(cat fifo-script.err))"
printf 'frames 1\nsnapshot\n' >script.fifo
wait "$game"
status=$?
[[ $status -eq 0 && $(wc -l <snap-fifo.jsonl) -eq 1 ]] || fail "the script FIFO's writer came: status $status"
# A record FIFO with no reader: said, then written once a reader comes.
"$exe" --headless --resources "$resources" --store a.db --script script.txt --snapshots /dev/null \
  --record record.fifo >/dev/null 2>fifo-record.err &
game=$!
pids+=("$game")
said_within '--record record.fifo is a FIFO with no reader yet; waiting for one' fifo-record.err ||
  fail "a record FIFO with no reader: nothing said ($(cat fifo-record.err))"
cat record.fifo >recorded.txt
wait "$game"
status=$?
[[ $status -eq 0 ]] && grep -q '^rules ' recorded.txt || fail "the record FIFO's reader came: status $status, $(head -c 100 recorded.txt)"
# A store FIFO: refused, the game plays on in memory.
timeout 20 "$exe" --headless --resources "$resources" --store store.fifo --script script.txt \
  --snapshots /dev/null >/dev/null 2>err.txt
status=$?
[[ $status -eq 0 ]] && grep -q 'store.fifo is a FIFO' err.txt || fail "a store FIFO: status $status, $(cat err.txt)"

# --- ulimit -f: said, and status 1 -------------------------------------------------
(for i in $(seq 1 3000); do printf 'tap 10 10\n'; done; printf 'snapshot\n%.0s' $(seq 1 200)
  printf 'screenshot big\n') >long.txt
while IFS='|' read -r name says args; do
  rm -f limited.db limited.txt limited.jsonl
  # The store made beforehand where it isn't what reaches the limit.
  [[ $name == store ]] || cp kept.db limited.db
  # shellcheck disable=SC2086
  (ulimit -f 16 && exec "$exe" --headless --resources "$resources" --store limited.db --script long.txt $args) \
    >/dev/null 2>err.txt
  status=$?
  [[ $status -eq 1 ]] || fail "ulimit -f, $name: status $status, expected 1 ($(head -c 300 err.txt))"
  grep -q -- "$says" err.txt || fail "ulimit -f, $name: no '$says' in: $(head -c 300 err.txt)"
done <<CASES
record|can't record to limited.txt: File too large|--record limited.txt --snapshots /dev/null
snapshots|can't write snapshots to limited.jsonl: File too large|--snapshots limited.jsonl
screenshots|cannot write shots/big.png: File too large|--screenshots shots --snapshots /dev/null
CASES
# The store itself: a first store grows past the limit as it is made; what
# it says is the store's own, and the run ends with status 1 or plays on in
# memory, but it is never killed.
rm -f limited.db
(ulimit -f 2 && exec "$exe" --headless --resources "$resources" --store limited.db --script script.txt \
  --snapshots /dev/null) >/dev/null 2>err.txt
status=$?
[[ $status -eq 0 || $status -eq 1 ]] && [[ -s err.txt ]] || fail "ulimit -f, the store: status $status, said '$(cat err.txt)'"

# --- start options that leave a dead screen -------------------------------------------
while IFS='|' read -r expected says script args; do
  # shellcheck disable=SC2086
  printf '%b' "$script" | "$exe" --headless --resources "$resources" --store a.db --script - \
    --snapshots /dev/null $args >/dev/null 2>err.txt
  status=$?
  [[ $status -eq $expected ]] || fail "'$args' with '$script': status $status, expected $expected ($(cat err.txt))"
  [[ -z $says ]] || grep -qF -- "$says" err.txt || fail "'$args' with '$script': no '$says' in $(cat err.txt)"
done <<CASES
2|huemunch: FirstScreen leads on to Classic or Casual only, so it wants mode 2 or 3, not 1|frames 1\n|--scene FirstScreen --mode 1
2|huemunch: FirstScreen leads on to Classic or Casual only, so it wants mode 2 or 3, and none was given|frames 1\n|--scene FirstScreen
2|script:2: FirstScreen leads on to Classic or Casual only, so it wants mode 2 or 3, not 7|scene FirstScreen\nmode 7\nframes 1\n|
0||mode 3\nframes 1\n|--scene FirstScreen --mode 1
0||frames 1\n|--scene FirstScreen --mode 3
CASES
# In the window too, before any window opens.
SDL_VIDEODRIVER=dummy "$exe" --resources "$resources" --store a.db --scene FirstScreen --mode 0 \
  >/dev/null 2>err.txt
[[ $? -eq 2 ]] || fail "the window with --scene FirstScreen --mode 0: not refused ($(cat err.txt))"

((failures == 0)) || exit 1
echo "ok: outputs never write over the store or the script, FIFOs are said, ulimit -f is said, dead starts refused"
