#!/usr/bin/env bash
# CI: the Debian package. tools/package builds it while debootstrap makes a clean Debian 12
# root; lintian must report no error; apt-get installs it in the clean root, where the programs
# must be on the PATH, vortelis --help must work, every program must run headless to the
# gallery's files (tools/gallery), man vortelis must render, and the example of
# docs/writing-a-program.md must build on the package alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
start=$(date +%s)
stamp() { echo "--- $1 ($(( $(date +%s) - start )) s)"; }
apt-get install -y -qq debootstrap lintian dpkg-dev file cmake ninja-build g++ libsdl2-dev \
  libpng-dev libgif-dev >/dev/null

work=$(mktemp -d)
root=$work/root
bootstrap=
mounted_under_root() { awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r; }
cleanup() {
  if [ -n "$bootstrap" ]; then
    kill "$bootstrap" 2>/dev/null || true
    wait "$bootstrap" 2>/dev/null || true
  fi
  # Whatever debootstrap left mounted goes first; the root is removed only with nothing in it.
  for mount in $(mounted_under_root); do
    umount "$mount" || true
  done
  if [ -n "$(mounted_under_root)" ]; then
    echo "still mounted under $root, not removed: $(mounted_under_root)" >&2
    return
  fi
  rm -rf "$work"
}
trap cleanup EXIT

stamp "debootstrap of Debian 12 in the background, and tools/package"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian \
  >"$work/debootstrap.log" 2>&1 &
bootstrap=$!
deb=$(tools/package | tail -n 1)
echo "$deb"

stamp "lintian"
lintian --fail-on error "$deb"

stamp "waiting for debootstrap"
if ! wait "$bootstrap"; then
  bootstrap=
  tail -n 30 "$work/debootstrap.log" >&2
  exit 1
fi
bootstrap=

# A plain root shell's environment; no /proc is needed for any of this.
in_root() {
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
stamp "apt-get install ./${deb##*/} in the clean root"
cp "$deb" "$root/root/"
if ! in_root sh -c "cd /root && apt-get install -y -q -o Dpkg::Use-Pty=0 ./${deb##*/}" \
    >"$work/install.log" 2>&1; then
  tail -n 30 "$work/install.log" >&2
  exit 1
fi
grep -E '^(Depends|Installed-Size):' <(dpkg-deb -f "$deb")

stamp "the programs there"
programs=$(tools/programs)
for program in $programs; do
  where=$(in_root sh -c "command -v $program")
  if [ "$where" != "/usr/bin/$program" ]; then
    echo "$program is not on the PATH: '$where'" >&2
    exit 1
  fi
done
in_root vortelis --help | head -n 2
# tools/gallery with what it reads: the list of programs and their shots.
mkdir -p "$root/tmp/suite"
cp --parents tools/gallery tools/programs programs.list "$root/tmp/suite/"
for program in $programs; do
  [ ! -f "$program/gallery.txt" ] || cp --parents "$program/gallery.txt" "$root/tmp/suite/"
done
in_root bash /tmp/suite/tools/gallery --bin-dir /usr/bin --out /tmp/gallery >/dev/null
for file in docs/gallery/*; do
  cmp "$file" "$root/tmp/gallery/${file##*/}"
done
echo "headless runs there reproduce the gallery"

stamp "man vortelis there"
if ! in_root apt-get install -y -q -o Dpkg::Use-Pty=0 man-db >"$work/man-db.log" 2>&1; then
  tail -n 30 "$work/man-db.log" >&2
  exit 1
fi
in_root env MANWIDTH=80 man --warnings vortelis >"$work/man.txt" 2>"$work/man.err"
if [ -s "$work/man.err" ] || ! grep -q '^ *vortelis - grow' "$work/man.txt"; then
  echo "man vortelis:" >&2
  cat "$work/man.err" "$work/man.txt" >&2
  exit 1
fi
head -n 4 "$work/man.txt"

# libconsole links SDL2 and libpng privately: a program of one's own needs the package
# and a compiler, none of their development files.
stamp "the example there, on the package alone"
if ! in_root apt-get install -y -q -o Dpkg::Use-Pty=0 --no-install-recommends g++ cmake make \
    pkg-config >"$work/tools.log" 2>&1; then
  tail -n 30 "$work/tools.log" >&2
  exit 1
fi
cp -r examples/hello "$root/root/hello"
in_root sh -c 'cd /root/hello &&
  cmake -S . -B build -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >/dev/null &&
  cmake --build build >/dev/null &&
  g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror hello.cpp $(pkg-config --cflags --libs console) \
    -o hello-pc'
for binary in build/hello hello-pc; do
  in_root "/root/hello/$binary" --headless --clock 45000.5 --keys '{Enter}{polls:1}x' \
    --snapshot /root/hello.png
  cmp examples/hello/hello.png "$root/root/hello.png"
  rm "$root/root/hello.png"
done
echo "built with find_package(console) and with pkg-config, both draw examples/hello/hello.png"
stamp "done"
