#!/usr/bin/env bash
# The gallery must come out of tools/gallery byte for byte as committed.
set -euo pipefail
tools/gallery build
if ! git diff --quiet -- docs/gallery || [ -n "$(git status --porcelain -- docs/gallery)" ]; then
  echo "docs/gallery differs from what tools/gallery makes:" >&2
  git status --short -- docs/gallery >&2
  exit 1
fi
echo "gallery reproduced byte for byte"
