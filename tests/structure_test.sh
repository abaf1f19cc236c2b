#!/usr/bin/env bash
# The shape the code keeps: the library exports at most one data object (the inline
# operations' record), nothing is patched at link time or written in assembly, and the hosts
# stay in files small enough to read whole.
#   structure_test.sh SOURCE_DIR LIBRARY
set -euo pipefail
source_dir=$1 library=$2
status=0

# Data objects the library exports (nm's B, D, R, V, G, S kinds), the linker's own markers aside,
# AddressSanitizer's (an __odr_asan marker beside each global) and the standard library's: clang
# exports the static locals and type data of the std inline functions it instantiates
# (std::to_chars's digits) as weak objects, where g++ makes them unique.
data=$(nm -D --defined-only "$library" |
       awk '$2 ~ /^[BDRVGS]$/ && $3 !~ /^(_edata|_end|__bss_start)$/ && $3 !~ /^__odr_asan\./ &&
            $3 !~ /^_Z(Z|T[VIS])?N?St/ {print $3}')
count=$(printf '%s' "$data" | grep -c . || true)
if [ "$count" -gt 1 ]; then
  echo "the library exports $count data objects, at most one is allowed:"
  printf '%s\n' "$data" | c++filt
  status=1
fi

cd "$source_dir"
sources=$(git ls-files '*.cpp' '*.h' '*.txt' '*.cmake' '*.sh' 2>/dev/null ||
          find . -name '*.cpp' -o -name '*.h' -o -name '*.txt' -o -name '*.cmake' -o -name '*.sh')
sources=$(printf '%s\n' "$sources" | grep -v '^tests/structure_test.sh$' || true)
if hits=$(printf '%s\n' "$sources" | xargs grep -nE '\basm\b|__asm__|asm goto|--wrap' 2>/dev/null); then
  echo "inline assembly or link-time wrapping:"
  printf '%s\n' "$hits"
  status=1
fi

for file in console/src/host/*.cpp console/src/host/*.h; do
  lines=$(wc -l < "$file")
  if [ "$lines" -gt 450 ]; then
    echo "$file has $lines lines: split it by what it does"
    status=1
  fi
done
exit $status
