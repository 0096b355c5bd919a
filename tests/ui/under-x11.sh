#!/usr/bin/env bash
# Runs a test program under a virtual X server of its own, on a display the
# server picks itself (so parallel runs never race for one): what only X11
# has, its primary selection and its key bindings, is tested there.
#   tests/ui/under-x11.sh PROGRAM [ARGS...]
set -euo pipefail
dir=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2> /dev/null || true
    wait "$xvfb" 2> /dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$dir/display" 2> "$dir/xvfb.log" &
xvfb=$!
if ! read -r display < "$dir/display"; then
  cat "$dir/xvfb.log" >&2
  exit 1
fi
# Under LeakSanitizer, what D-Bus keeps to the end is not the program's leak.
here=$(dirname "$0")
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/x11-leaks.supp"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
