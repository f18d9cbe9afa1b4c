# Sourced by the tests that drive the desktop window (tests/window_*.sh), with
# the script's own arguments still in place: first re-runs the script on a
# virtual X display of $xvfb_screen pixels (or skips it, status 77, when one
# of the tools in $xvfb_tools is missing), then sets up a scratch folder
# ($work) and fail as tests/support/checks.sh does, the game's pid ($game,
# killed on exit), wait_lines, lines and finish.
# The script's start sets $snaps, the snapshot file wait_lines and lines read.

if [[ -z "${HUEMUNCH_ON_XVFB:-}" ]]; then
  for tool in $xvfb_tools; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (tools/packages-test.txt)"
      exit 77
    fi
  done
  HUEMUNCH_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 ${xvfb_screen}x24" bash "$0" "$@"
fi

export SDL_VIDEODRIVER=x11
unset SDL_RENDER_DRIVER
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
game=""
on_exit() { [[ -n "$game" ]] && kill "$game" 2>/dev/null; }
# Under the address sanitizer: what libraries not ours keep to the end of the
# process (the desktop's message bus library, which SDL uses for the screen
# saver, among them) is not reported.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# wait_lines N: until the game has written N snapshot lines.
wait_lines() {
  local i
  for ((i = 0; i < 200; i++)); do
    [[ -f "$snaps" && $(wc -l <"$snaps") -ge $1 ]] && return 0
    sleep 0.05
  done
  fail "snapshot $1 never came"
  return 1
}
lines() { wc -l <"$snaps"; }

# finish STATUS WHY: the game ends by itself with this status.
finish() {
  local i status
  for ((i = 0; i < 100; i++)); do
    kill -0 "$game" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$game" 2>/dev/null; then
    fail "$2: the game is still running"
    kill "$game"
  fi
  wait "$game"; status=$?
  game=""
  [[ $status -eq $1 ]] || fail "$2: exit status $status, wanted $1"
}
