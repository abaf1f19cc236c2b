#!/usr/bin/env bash
# tools/gallery reads the shots of a gallery.txt as fields, never through a shell: blanks and
# single quotes split them, nothing in them is expanded or run, a shot writes only into
# docs/gallery/ and adds only the options a shot may give. Each case is a gallery.txt for a
# stand-in program that records the command line it gets.
#   tests/gallery_shots_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2

rm -rf "$work"
root=$work/root
mkdir -p "$root/tools" "$root/alpha" "$root/build/alpha"
cp "$source_dir/tools/gallery" "$source_dir/tools/programs" "$root/tools/"
printf 'alpha\n' >"$root/programs.list"
export ARGS_FILE=$work/args
cat >"$root/build/alpha/alpha" <<'EOF'
#!/usr/bin/env bash
printf '%s\n' "$@" >>"$ARGS_FILE"
while [ $# -gt 1 ]; do
  case "$1" in --snapshot|--record) : >"$2" ;; esac
  shift
done
EOF
chmod +x "$root/build/alpha/alpha"

failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}
run_gallery() {
  printf '%s' "$1" >"$root/alpha/gallery.txt"
  rm -f "$ARGS_FILE"
  (cd "$work" && "$root/tools/gallery" "$root/build") >"$work/out" 2>&1
}

# shot_case GALLERY_TXT ARG...: the stand-in runs once, with exactly these arguments.
shot_case() {
  local text=$1 expected actual
  shift
  expected=$(printf '%s\n' "$@")
  if ! run_gallery "$text"; then
    fail "$(printf '%q' "$text"): $(cat "$work/out")"
    return
  fi
  actual=$(cat "$ARGS_FILE" 2>/dev/null || true)
  [ "$actual" = "$expected" ] || fail "$(printf '%q' "$text"): ran with
$actual
instead of
$expected"
}

# error_case GALLERY_TXT MESSAGE: the gallery fails with MESSAGE before running anything.
error_case() {
  local text=$1 message=$2
  if run_gallery "$text"; then
    fail "$(printf '%q' "$text") was accepted"
  elif ! grep -qF -- "$message" "$work/out"; then
    fail "$(printf '%q' "$text"): '$(cat "$work/out")' does not say '$message'"
  fi
  [ ! -e "$ARGS_FILE" ] || fail "$(printf '%q' "$text"): a shot ran before the error"
}

out=$root/docs/gallery
run=(--headless --clock 45000.5 --keys)

shot_case $'a.png x{Enter}{polls:3}x\n' "${run[@]}" 'x{Enter}{polls:3}x' --snapshot "$out/a.png"
shot_case $'# a comment\n\n  \t\na.gif\tx  --record-delay 8 --record-every 5' \
  "${run[@]}" x --record "$out/a.gif" --record-delay 8 --record-every 5
shot_case $'a.png x\r\n' "${run[@]}" x --snapshot "$out/a.png"
shot_case "a.png 'two  words{Enter}'" "${run[@]}" 'two  words{Enter}' --snapshot "$out/a.png"
shot_case "a.png 'it''s' --clock-step 0.01" "${run[@]}" "it's" --snapshot "$out/a.png" --clock-step 0.01
shot_case "a.png it's#x" "${run[@]}" "it's#x" --snapshot "$out/a.png"
shot_case "a.png '' --record-limit 1" "${run[@]}" '' --snapshot "$out/a.png" --record-limit 1
# shellcheck disable=SC2016  # the text must reach the program as written
shot_case 'a.png $(touch${IFS}made)`touch${IFS}made`*;touch${IFS}made' \
  "${run[@]}" '$(touch${IFS}made)`touch${IFS}made`*;touch${IFS}made' --snapshot "$out/a.png"
[ ! -e "$work/made" ] || fail "a key script was run by a shell"

error_case "a.png 'open" "a quote is not closed"
error_case "a.png 'x'y" "a quote is not closed, or is followed by more than a blank"
error_case "a.png" "a shot is FILE KEYS"
error_case "../a.png x" "'../a.png' is not a file name ending in .png or .gif"
error_case "sub/a.png x" "'sub/a.png' is not a file name"
error_case "a.txt x" "'a.txt' is not a file name"
error_case ".png x" "'.png' is not a file name"
error_case "a.png x --snapshot /tmp/elsewhere.png" "'--snapshot' is not an option a shot may give"
error_case "a.png x --keys-file /etc/passwd" "'--keys-file' is not an option a shot may give"
error_case "a.png x --record-delay" "--record-delay needs a value"
error_case $'a.png x\x01' "a control character"
error_case $'a.png x\nb.png y\na.png z' "gallery: alpha/gallery.txt: a.png is already a shot of alpha"

[ "$failures" -eq 0 ] || exit 1
echo "every case as expected"
