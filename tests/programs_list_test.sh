#!/usr/bin/env bash
# programs.list has two readers, CMake's (cmake/SuiteProgram.cmake) and the scripts'
# (tools/programs): on every list of the table they give the same names, or both refuse it.
# A refused list stops the build, where a name that is not one lower-case word would put
# blanks, slashes or list separators into paths, targets and commands.
#   tests/programs_list_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work=$2

rm -rf "$work"
mkdir -p "$work/tools"
cp "$source_dir/tools/programs" "$work/tools/"
list=$work/programs.list
cat >"$work/read.cmake" <<EOF
cmake_minimum_required(VERSION 3.25)
include("$source_dir/cmake/SuiteProgram.cmake")
suite_read_program_list("$list" names)
list(JOIN names "\n" text)
file(WRITE "$work/cmake.out" "\${text}")
EOF

failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

# accepted LIST NAME...: both readers give these names in this order.
accepted() {
  local text=$1 expected from_cmake from_script
  shift
  expected=$(printf '%s\n' "$@")
  printf '%s' "$text" >"$list"
  rm -f "$work/cmake.out"
  if ! cmake -P "$work/read.cmake" >"$work/cmake.log" 2>&1; then
    fail "$(printf '%q' "$text"): CMake refuses it: $(cat "$work/cmake.log")"
    return
  fi
  from_cmake=$(cat "$work/cmake.out")
  from_script=$("$work/tools/programs" 2>&1) || { fail "$(printf '%q' "$text"): tools/programs refuses it: $from_script"; return; }
  [ "$from_cmake" = "$expected" ] || fail "$(printf '%q' "$text"): CMake reads '$from_cmake'"
  [ "$from_script" = "$expected" ] || fail "$(printf '%q' "$text"): tools/programs reads '$from_script'"
}

# refused LIST: neither reader gives names.
refused() {
  local text=$1
  printf '%s' "$text" >"$list"
  cmake -P "$work/read.cmake" >"$work/cmake.log" 2>&1 && fail "$(printf '%q' "$text"): CMake accepts it"
  "$work/tools/programs" >"$work/script.log" 2>&1 && fail "$(printf '%q' "$text"): tools/programs accepts it"
  return 0
}

accepted $'alpha\nbeta\n' alpha beta
accepted $'# heading; with a separator\n\n  alpha  # trailing comment\n\tb_2\n' alpha b_2
accepted $'alpha\r\nbeta\r\n' alpha beta
accepted 'alpha' alpha
refused $'alpha beta\n'
refused $'alpha\nalpha\n'
refused $'Alpha\n'
refused $'2alpha\n'
refused $'_alpha\n'
refused $'alpha;beta\n'
refused $'alpha-beta\n'
refused $'../alpha\n'
refused $'alpha/beta\n'
refused $'[alpha]\n'
refused $'al\xc3\xa9\n'

[ "$failures" -eq 0 ] || exit 1
echo "both readers agree on every list"
