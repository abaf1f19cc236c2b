#!/usr/bin/env bash
# The shape the code keeps: the library exports the console's API, what its public headers
# declare, and nothing else (its one data object the inline operations' record); SDL is the
# window module's alone, which exports its one entry; each layer of the library includes only
# what lies below it (the core nothing but itself, the files written and read nothing but
# themselves, the capture nothing of the run or the hosts, no layer below the hosts any of them
# but the run their interface), and the hosts reach the run only through what it gives them;
# nothing is written in assembly or patched at link time. Runs in a checkout, an unpacked archive or any
# copy of the tree alike.
#   structure_test.sh SOURCE_DIR LIBRARY [WINDOW_MODULE]
set -euo pipefail
source_dir=$(cd "$1" && pwd) library=$2 module=${3:-}
status=0

# The exports: functions and objects by their demangled names, the version node aside.
exports=$(nm -D --defined-only --demangle "$library" | awk '$2 != "A" {$1 = ""; print substr($0, 2)}')
declared=$(grep -rhE 'CONSOLE_API' "$source_dir/console/include" | grep -v '^#' | grep -oE 'CONSOLE_API[^;{]*' |
           grep -oE '[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(\(|$)' | tr -d ' (' | sort -u)
exported_names=""
while IFS= read -r line; do
  [ -n "$line" ] || continue
  kind=${line%% *} symbol=${line#* }
  symbol=${symbol%%@*}
  name=${symbol%%(*}
  name=${name%%\[abi:*}
  case "$name" in
    console::*) ;;
    *) echo "exported, but not the console's: $symbol"; status=1; continue ;;
  esac
  name=${name##*::}
  exported_names+="$name"$'\n'
  if ! grep -qxF "$name" <<<"$declared"; then
    echo "exported, but no public header declares it with CONSOLE_API: $symbol"
    status=1
  fi
  # Objects (nm's B, D, R, V, G, S kinds): the fast-path record alone.
  if [[ $kind =~ ^[BDRVGS]$ && $name != g_fast_path ]]; then
    echo "an exported data object besides the fast-path record: $symbol"
    status=1
  fi
done <<<"$exports"
# And every name a public header declares is there for its users.
while IFS= read -r name; do
  [ -n "$name" ] || continue
  grep -qxF "$name" <<<"$exported_names" || { echo "declared with CONSOLE_API but not exported: $name"; status=1; }
done <<<"$declared"

# SDL is loaded with the window module, never with the library; the module gives the library
# its entry and nothing else.
if hits=$(nm -D --undefined-only "$library" | grep -E ' SDL_' || readelf -d "$library" | grep -E 'NEEDED.*SDL'); then
  echo "the library itself needs SDL:"
  printf '%s\n' "$hits"
  status=1
fi
if [ -n "$module" ]; then
  module_exports=$(nm -D --defined-only "$module" | awk '$2 != "A" {print $3}')
  if [ "$module_exports" != console_window_module ]; then
    echo "the window module exports more or less than console_window_module:"
    printf '%s\n' "$module_exports"
    status=1
  fi
fi

cd "$source_dir"
# flag MESSAGE LINES: the test fails with the lines found, when there are any.
flag() {
  [ -n "$2" ] || return 0
  echo "$1"
  printf '%s\n' "$2"
  status=1
}
# The console's own includes in FOLDER whose path ALLOWED (an extended regular expression) does
# not match.
includes_beyond() {
  grep -rnE '#include "' "$1" | grep -vE "#include \"($2)\"" || true
}
# Each layer includes only itself and those below it, so nothing below the hosts includes them.
# The core knows nothing of what calls it at its service points: itself and the public headers
# it implements alone.
flag "the core includes something outside it:" "$(includes_beyond console/src/core 'core/.*|console/.*')"
# The files written whole and read to their end are the lowest layer, used by the run, the
# capture and the window's keys.
flag "the files written and read include something outside them:" \
  "$(includes_beyond console/src/files 'files/.*')"
# The capture codes what it is given (the screen, the frames, its settings) into the file or the
# memory it is given: it knows nothing of the run that starts it or of the hosts.
flag "the capture includes something besides itself, the core and the files:" \
  "$(includes_beyond console/src/capture '(capture|core|files|console)/.*')"
# The run drives a back-end through its interface alone.
flag "the run includes a host's insides:" \
  "$(grep -rnE '#include "hosts/' console/src/run | grep -vE '"hosts/backend\.h"' || true)"
# A back-end gets the run (run.h: its options and controls) and nothing else of it: the journal,
# the clock, the pacing and the scheduler are the run's own.
flag "a host includes the run's insides:" \
  "$(grep -rnE '#include "run/' console/src/hosts | grep -vE '"run/(run|options|run_controls)\.h"' || true)"

self=tests/structure_test.sh
if hits=$(find . \( -name '.git' -o -name 'build*' -o -name node_modules -o -path ./fuzz/corpus \) -prune -o \
            -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.txt' -o -name '*.cmake' -o -name '*.sh' \) \
            ! -path "./$self" -print0 | xargs -0 grep -nE '\basm\b|__asm__|asm goto|--wrap'); then
  echo "inline assembly or link-time wrapping:"
  printf '%s\n' "$hits"
  status=1
fi
exit $status
