#!/usr/bin/env bash
# tools/web-deps.sh run twice at once on one cache: both succeed with the same
# libraries, built once, and nothing of either run is left behind. Then a run
# stopped with SIGTERM in the middle of a step ends that step's processes too.
# The build steps are stand-ins (a second's sleep each, a file for a library)
# so that this takes seconds: what is tested is the script's locking, working
# folders and process handling, not the libraries' recipes.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tests/support/checks.sh"
command -v emcc >/dev/null || { echo "SKIP: no emcc (tools/packages-web.txt)"; exit 77; }

cat >"$work/recipes.sh" <<'EOF'
read_sources() { :; }
stand_in() {
  echo "$1" >>"$STANDIN_LOG"
  if [[ -n ${STANDIN_HANG:-} ]]; then
    sleep 300 &
    echo $! >"$STANDIN_HANG"
    wait
  fi
  sleep 1
  touch "$prefix/lib/lib$1.a"
}
build_sdl2() { stand_in sdl2; }
build_zlib() { stand_in z; }
build_png() { stand_in png; }
build_freetype() { stand_in freetype; }
build_image() { stand_in sdl2-image; }
build_ttf() { stand_in sdl2-ttf; }
build_mixer() { stand_in sdl2-mixer; }
EOF
export HUEMUNCH_WEB_RECIPES=$work/recipes.sh STANDIN_LOG=$work/steps.log

# Two at once.
export HUEMUNCH_WEB_CACHE=$work/cache
"$top/tools/web-deps.sh" >"$work/a.out" 2>"$work/a.err" & a=$!
"$top/tools/web-deps.sh" >"$work/b.out" 2>"$work/b.err" & b=$!
wait "$a"; status_a=$?
wait "$b"; status_b=$?
((status_a == 0)) || fail "the first run: status $status_a: $(cat "$work/a.err")"
((status_b == 0)) || fail "the second run: status $status_b: $(cat "$work/b.err")"
prefix=$(cat "$work/a.out")
[[ -n $prefix && $(cat "$work/b.out") == "$prefix" ]] || fail "the runs printed '$prefix' and '$(cat "$work/b.out")'"
[[ -f $prefix/.complete && -f $prefix/lib/libsdl2-mixer.a ]] || fail "no complete libraries in '$prefix'"
steps=$(sort "$work/steps.log" | uniq -c | awk '$1 != 1' | tr -s ' ')
[[ -z $steps && $(wc -l <"$work/steps.log") -eq 7 ]] || fail "the steps did not run once each: $(sort "$work/steps.log" | uniq -c | tr -s '\n ' ' ')"
grep -qh "waiting for it" "$work/a.err" "$work/b.err" || fail "neither run waited for the other"
leftover=$(find "$HUEMUNCH_WEB_CACHE" -maxdepth 1 -name 'work-*')
[[ -z $leftover ]] || fail "working folders left: $leftover"

# Stopped mid-step: the step's own child process ends with the run.
export HUEMUNCH_WEB_CACHE=$work/stopped STANDIN_HANG=$work/hung.pid
"$top/tools/web-deps.sh" >/dev/null 2>"$work/c.err" & c=$!
for _ in $(seq 100); do [[ -s $STANDIN_HANG ]] && break; sleep 0.2; done
if [[ -s $STANDIN_HANG ]]; then
  hung=$(cat "$STANDIN_HANG")
  kill -TERM "$c"
  wait "$c"; status_c=$?
  ((status_c != 0)) || fail "the stopped run exited 0"
  for _ in $(seq 25); do kill -0 "$hung" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$hung" 2>/dev/null; then
    fail "a step's process ($hung) outlived the stopped run"
    kill "$hung"
  fi
  leftover=$(find "$HUEMUNCH_WEB_CACHE" -maxdepth 1 -name 'work-*')
  [[ -z $leftover ]] || fail "the stopped run left $leftover"
  [[ -z $(find "$HUEMUNCH_WEB_CACHE" -name .complete) ]] || fail "the stopped run marked its libraries complete"
else
  fail "the stand-in step never started: $(cat "$work/c.err")"
  kill "$c"
fi

((failures)) && exit 1
echo "web-deps: two runs at once share one build; a stopped run leaves no process"
