#!/usr/bin/env bash
# Adding a program touches only its folder and programs.list. A copy of the source tree gets the
# fixture program of tests/fixtures/sixth_program/ as a folder at the root and its name as one
# more line of programs.list, and nothing else: then CMake builds it, tools/run knows its name
# and runs it headless, tools/gallery makes its shot, and the copy differs from the tree only
# by the list, the folder and that shot.
#   tests/add_program_test.sh SOURCE_DIR BUILD_DIR WORK_DIR [CXX_COMPILER]
# BUILD_DIR (the build running the test) is left out of the copy; exit status 77: skipped.
set -euo pipefail
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
work=$3
compiler=${4:-}
name=sorvane
keys='{polls:2}x'  # the keys of the fixture's gallery.txt, so that both runs draw the same
fixture=tests/fixtures/sixth_program/$name

if ! command -v git >/dev/null || ! git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  echo "skipped: $source_dir is not a git checkout, so its files cannot be told from others"
  exit 77
fi
fail() {
  echo "FAILED: $1" >&2
  exit 1
}

rm -rf "$work"
copy=$work/src
mkdir -p "$copy"
# The tree as it stands, tracked and new files alike, without what git ignores (build/) or the
# build that runs this test.
inside=$(realpath -m --relative-to="$source_dir" "$build_dir")
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    [[ $inside != ..* && $file == "$inside"/* ]] && continue
    [ -e "$source_dir/$file" ] || [ -L "$source_dir/$file" ] || continue  # deleted, not yet committed
    printf '%s\0' "$file"
  done |
  tar -C "$source_dir" --null -T - -cf - | tar -C "$copy" -xf -

# A repository of the copy, to see afterwards what the new program needed changed. The user's
# git configuration (hooks, signing) stays out of it.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
copy_git() { git -C "$copy" -c user.name=test -c user.email=test@localhost "$@"; }
copy_git init -q
copy_git add -A
copy_git commit -qm "the tree as it stands"

# Adding the program: its folder, and its name in the list.
cp -R "$copy/$fixture" "$copy/$name"
printf '%s\n' "$name" >>"$copy/programs.list"

options=(-DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF -DSUITE_WINDOW_HOST=OFF)
[ -z "$compiler" ] || options+=(-DCMAKE_CXX_COMPILER="$compiler")
cmake -S "$copy" -B "$copy/build" -G Ninja "${options[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "the copy with $name does not configure"; }

# tools/run: a name outside the list is refused with the list's names; the new one is built and
# run. What tools/setup installs is tools/test's business, so in the copy it does nothing.
status=0
"$copy/tools/run" no_such_program >"$work/usage.log" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "tools/run no_such_program: exit status $status, not 2"
grep -q "|$name \[options\]" "$work/usage.log" || fail "tools/run's usage does not offer $name: $(cat "$work/usage.log")"
cp "$copy/tools/setup" "$work/setup"
printf '#!/bin/sh\n' >"$copy/tools/setup"
status=0
"$copy/tools/run" "$name" --headless --clock 45000.5 --keys "$keys" --snapshot "$work/run.png" \
  >"$work/run.log" 2>&1 || status=$?
cp "$work/setup" "$copy/tools/setup"
[ "$status" -eq 0 ] || { cat "$work/run.log" >&2; fail "tools/run $name: exit status $status"; }
[ "$(head -c 8 "$work/run.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "tools/run $name --snapshot wrote no PNG"

# tools/gallery: the program's one shot, the same picture as the run's.
"$copy/tools/gallery" "$copy/build" "$name" >"$work/gallery.log" 2>&1 ||
  { cat "$work/gallery.log" >&2; fail "tools/gallery $name failed"; }
cmp -s "$work/run.png" "$copy/docs/gallery/$name.png" ||
  fail "tools/gallery's $name.png is not the picture of the run with the same keys"

# What changed: the list, the new folder and the new shot, nothing else.
actual=$(copy_git status --porcelain --untracked-files=all | LC_ALL=C sort)
expected=$({
  echo " M programs.list"
  echo "?? docs/gallery/$name.png"
  (cd "$copy/$fixture" && find . -type f | sed "s|^\./|?? $name/|")
} | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the copy changed beyond the list and the new folder:
$actual"
[ "$(copy_git diff --numstat -- programs.list)" = "$(printf '1\t0\tprograms.list')" ] ||
  fail "programs.list changed by more than one added line"
copy_git diff --stat
echo "$name added with its folder and one line of programs.list"
