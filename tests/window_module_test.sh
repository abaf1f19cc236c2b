#!/usr/bin/env bash
# The window module is loaded only when a window is asked for, from libconsole's own folder:
# a headless run's memory map has no SDL and no module; a window run (SDL's offscreen driver)
# has both, also with the library and its module moved to another folder together; and a
# module that is missing, not a shared object, not a window module, or of another build is
# refused with one line and status 2, while headless runs go on as before.
#   window_module_test.sh PROBE LIBRARY [MODULE OTHER_BUILD_MODULE WORK_DIR]
# PROBE: tests/fixtures/window_module/maps_probe on the shared LIBRARY; without the other
# arguments (a build without the window host) only the headless case runs.
set -euo pipefail
probe=$1 library=$2 module=${3:-} other_build=${4:-} work=${5:-}
status=0
fail() { echo "FAIL: $*"; status=1; }

# The probe's output (its SDL and module mappings) and exit status; its standard error in $err.
err_file=$(mktemp)
trap 'rm -f "$err_file"' EXIT
run() {
  set +e
  out=$("$@" 2>"$err_file")
  code=$?
  set -e
  err=$(cat "$err_file")
}

run "$probe" --headless
[ "$code" -eq 0 ] || fail "headless: status $code ($err)"
[ -z "$out" ] || fail "a headless run has mapped: $out"
[ -n "$module" ] || exit $status

export SDL_VIDEODRIVER=offscreen
run "$probe"
[ "$code" -eq 0 ] || fail "window: status $code ($err)"
grep -q 'libSDL2' <<<"$out" || fail "a window run has not mapped SDL: '$out'"
grep -qxF "$(realpath "$module")" <<<"$out" || fail "a window run has not mapped $module: '$out'"

# A folder holding libconsole as the programs load it, and a case of console-N/window.so.
mkdir -p "$work"
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
module_dir=$(basename "$(dirname "$module")")
layout() {
  local dir=$work/$1
  rm -rf "$dir"
  mkdir -p "$dir/$module_dir"
  cp "$(realpath "$library")" "$dir/$soname"
  echo "$dir"
}

moved=$(layout moved)
cp "$module" "$moved/$module_dir/window.so"
run env LD_LIBRARY_PATH="$moved" "$probe"
[ "$code" -eq 0 ] || fail "moved: status $code ($err)"
grep -qxF "$moved/$module_dir/window.so" <<<"$out" || fail "moved: the module mapped is not the moved one: '$out'"

# name | what goes in console-N/window.so | the line that refuses it
cases=(
  "missing||the window module cannot be loaded \(.*window\.so: cannot open shared object file: No such file or directory\)"
  "text|text|the window module cannot be loaded \(.*window\.so: (invalid ELF header|file too short)\)"
  "library|library|.*/window\.so is not a window module of the console"
  "other build|other|the window module .*/window\.so is of another build \(1\.9\.0 GNU-11\.0\.0 0123456789abcdef, this library is [^)]+\)"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name content expected <<<"$entry"
  dir=$(layout "${name// /-}")
  target=$dir/$module_dir/window.so
  case $content in
    text) echo "not a shared object" >"$target" ;;
    library) cp "$(realpath "$library")" "$target" ;;
    other) cp "$other_build" "$target" ;;
  esac
  run env LD_LIBRARY_PATH="$dir" "$probe"
  [ "$code" -eq 2 ] || fail "$name: status $code, not 2"
  [ -z "$out" ] || fail "$name: the program ran: '$out'"
  pattern="^maps_probe: cannot open a window: $expected; use --headless to run without one\$"
  if [ "$(wc -l <<<"$err")" -ne 1 ] || ! grep -qE "$pattern" <<<"$err"; then
    fail "$name: said '$err'"
  fi
  run env LD_LIBRARY_PATH="$dir" "$probe" --headless
  [ "$code" -eq 0 ] && [ -z "$out" ] || fail "$name: headless: status $code, mapped '$out' ($err)"
  rm -rf "$dir"
done
rm -rf "$moved"
exit $status
