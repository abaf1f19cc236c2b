#!/usr/bin/env bash
# Every program in a window under Xvfb, on the real clock, with keys typed through xdotool at
# irregular moments, writes a journal and its own snapshot; the journal replayed headless must
# give the very same snapshot, byte for byte (the same indices and palette).
# Usage: window_journal_xdotool_test.sh BUILD_DIR WORK_DIR
# Exits 77 (skipped) when xvfb-run, xauth or xdotool is missing.
set -euo pipefail

# A pause of 0.1 to 0.5 s, different each time.
moment() { printf '0.%d' $((RANDOM % 5 + 1)); }

# Inside the X server: runs one program in a window, typing the steps, then replays its journal.
play() {
  local name=$1 binary=$build/$1/$1 pid wid="" status=0
  shift
  rm -f "$work/$name".*
  # Under the sanitizers, the X11 and D-Bus libraries SDL loads keep memory to the process's end,
  # which LeakSanitizer would report; the suite's own leaks are checked by every other test.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$binary" --scale 1 --journal "$work/$name.journal" --snapshot "$work/$name.window.png" \
    2>"$work/$name.window.err" &
  pid=$!
  # The window, once it is shown, with the keyboard's focus (a window found while SDL is still
  # setting up may be gone again).
  local focused=""
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1 || true)
    if [ -n "$wid" ] && timeout 5 xdotool windowfocus --sync "$wid" 2>/dev/null; then
      focused=1
      break
    fi
    sleep 0.1
  done
  if [ -z "$focused" ]; then
    echo "$name: no window to type into appeared" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 1
  fi
  local typed=""
  for step in "$@"; do
    case $step in
      wait) local t; t=$(moment); sleep "$t"; typed+=" (${t}s)" ;;
      type:*) xdotool type --delay $((RANDOM % 60 + 20)) -- "${step#type:}"; typed+=" ${step#type:}" ;;
      *) xdotool key "$step"; typed+=" $step" ;;
    esac
  done
  # The last step ended the program; a run that goes on is a failure.
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$name: the window run ended with status $status:$typed" >&2
    cat "$work/$name.window.err" >&2
    return 1
  fi
  if ! grep -q '^key ' "$work/$name.journal" || ! grep -q '^end ' "$work/$name.journal"; then
    echo "$name: the journal holds no key or no end:$typed" >&2
    return 1
  fi
  status=0
  "$binary" --headless --replay "$work/$name.journal" --snapshot "$work/$name.replay.png" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$name: the replay ended with status $status:$typed" >&2
    return 1
  fi
  if ! cmp -s "$work/$name.window.png" "$work/$name.replay.png"; then
    echo "$name: the replay's snapshot differs from the window's:$typed (files in $work)" >&2
    return 1
  fi
  echo "$name: the replay of$typed gives the window's snapshot ($(wc -l <"$work/$name.journal") journal lines)"
}

if [ "${1:-}" = "--inside" ]; then
  build=$2 work=$3 failed=0
  play vortelis wait type:x wait type:.05 Return wait wait type:x || failed=1
  play maredune wait type:x wait type:x || failed=1
  play talviren wait type:1 Return wait type:-1 wait Return wait type:q || failed=1
  play quensari wait type:3 wait Return wait wait space || failed=1
  play pelloran wait wait Escape || failed=1
  exit "$failed"
fi

build=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
for tool in xvfb-run xauth xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (apt-get install -y xvfb xauth xdotool)"
    exit 77
  fi
done
# SDL picks the X11 driver from DISPLAY; a test runner's own video driver must not interfere.
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$build" "$work"
