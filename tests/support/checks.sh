# Sourced by the shell tests (tests/*.sh, tests/web/*.sh) first thing: a
# scratch folder $work, removed when the script ends (after the script's own
# on_exit, if it defines one), and fail WHY..., which prints "FAIL: WHY" and
# counts it in $failures, so that a script runs all its checks before it
# ends with
#   ((failures)) && exit 1
work=$(mktemp -d)
failures=0
trap '[[ $(type -t on_exit) == function ]] && on_exit; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
