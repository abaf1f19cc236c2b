#!/usr/bin/env bash
# The gallery must come out of tools/gallery byte for byte as committed.
set -euo pipefail
# tools/gallery skips a program that is not built, which would leave its files as committed and
# pass unchecked; here every program with shots must be there.
programs=$(tools/programs --gallery)
for program in $programs; do
  if [ ! -x "build/$program/$program" ]; then
    echo "build/$program/$program is missing: the gallery cannot be checked" >&2
    exit 1
  fi
done
tools/gallery build
if ! git diff --quiet -- docs/gallery || [ -n "$(git status --porcelain -- docs/gallery)" ]; then
  echo "docs/gallery differs from what tools/gallery makes:" >&2
  git status --short -- docs/gallery >&2
  exit 1
fi
echo "gallery reproduced byte for byte"
