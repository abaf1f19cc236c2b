#!/usr/bin/env bash
# CI: README's test command from a source archive, outside any git checkout and with git out of
# reach, as a user who downloaded a release would run it.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
# The tests run some programs as nobody, who must reach the build tree.
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/bin"
git archive HEAD | tar -x -C "$work/src"
printf '#!/bin/sh\necho "git: not installed" >&2\nexit 127\n' > "$work/bin/git"
chmod +x "$work/bin/git"
PATH="$work/bin:$PATH" "$work/src/tools/test"
