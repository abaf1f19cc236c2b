#!/usr/bin/env bash
# CI: the Debian packages (debian/). tools/package builds them twice, in two folders, while
# debootstrap makes a clean Debian 12 root: the two builds must give the same .deb files byte
# for byte; lintian --pedantic must find nothing to say but what an override with a comment
# answers; the library's dependents must depend on it through its symbols file, not on one
# build of it; the desktop and AppStream entries must validate and the documents' links lead
# to files in the packages. In the clean root the three packages install together, every
# program is on the PATH and runs headless to the gallery's files (tools/gallery) without
# loading SDL while a window run loads the library's window module, man renders their pages,
# the example that libconsole-dev ships builds with find_package(console) and with pkg-config
# and draws its picture, and apt-get purge of the three leaves no file behind.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
start=$(date +%s)
stamp() { echo "--- $1 ($(( $(date +%s) - start )) s)"; }
apt-get install -y -qq debootstrap lintian dpkg-dev appstream desktop-file-utils >/dev/null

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

stamp "debootstrap of Debian 12 in the background; tools/package in two folders"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian \
  >"$work/debootstrap.log" 2>&1 &
bootstrap=$!
first=$work/first
second=$work/elsewhere/second
tools/package "$first" | tail -n 6
tools/package "$second" >/dev/null
packages=$(sed -n 's/^Package: //p' debian/control)
for package in $packages; do
  for built in "$first/${package}"_*.deb "$first/${package}"-dbgsym_*.deb; do
    [ -e "$built" ] || continue
    cmp "$built" "$second/${built##*/}"
  done
done
echo "the two builds gave the same files: $(cd "$first" && ls -- *.deb | tr '\n' ' ')"

stamp "lintian --pedantic"
# An override says why, in a comment above it.
for overrides in debian/*.lintian-overrides; do
  awk -v file="$overrides" '
    /^#/ { commented = 1; next }
    /^[[:space:]]*$/ { commented = 0; next }
    !commented { print file ": override without a comment above it: " $0; bad = 1 }
    END { exit bad }' "$overrides" >&2
done
# (With --show-overrides, lintian would count the overridden tags as failures too.)
lintian --pedantic -I --fail-on error,warning,info,pedantic "$first"/*.changes
echo "lintian: no error, warning, remark or pedantic note on $(ls "$first"/*.deb | wc -l) packages;" \
  "overridden: $(grep -h -v -E '^(#|[[:space:]]*$)' debian/*.lintian-overrides | sort | uniq -c | xargs)"

stamp "what the packages hold and depend on"
deb() { ls "$first/$1"_*.deb; }
library=$(sed -n 's/^Package: \(lib.*[0-9]\)$/\1/p' debian/control)
programs_package=$(sed -n 's/^Source: //p' debian/control)
dev_package=$(sed -n 's/^Package: \(lib.*-dev\)$/\1/p' debian/control)
for package in "$library" "$dev_package" "$programs_package"; do
  dpkg-deb -x "$(deb "$package")" "$work/$package"
  echo "$package: $(dpkg-deb -f "$(deb "$package")" Depends)"
done
# The programs depend on the library from the version that has their symbols on, any build of
# it (not one Debian revision), and not on its development files.
depends=$(dpkg-deb -f "$(deb "$programs_package")" Depends)
if [[ ! $depends =~ (^|, )$library\ \(\>=\ [0-9.]+\) ]] || [[ $depends == *"$dev_package"* ]]; then
  echo "$programs_package depends on: $depends" >&2
  exit 1
fi
# No package has maintainer scripts or configuration files, so a plain remove leaves none in
# state rc; the loader's cache is refreshed by libc's trigger alone.
for package in $packages; do
  control=$work/$package-control
  dpkg-deb -e "$(deb "$package")" "$control"
  for file in preinst postinst prerm postrm conffiles; do
    if [ -e "$control/$file" ]; then
      echo "$package has a $file" >&2
      exit 1
    fi
  done
done
# The library's SONAME names its package, which has a symbols file and the trigger.
soname=$(readelf -d "$work/$library"/usr/lib/*/libconsole.so.*.* | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
control=$work/$library-control
if [ "${soname/.so./}" != "$library" ] || [ ! -s "$control/symbols" ] ||
    [ "$(grep -v '^#' "$control/triggers")" != "activate-noawait ldconfig" ]; then
  echo "$library: SONAME $soname; control files: $(ls "$control")" >&2
  exit 1
fi
for package in "$library" "$programs_package"; do
  if ! compgen -G "$first/$package-dbgsym_*.deb" >/dev/null; then
    echo "no debug symbols package for $package" >&2
    exit 1
  fi
done
shared=$work/$programs_package/usr/share
desktop-file-validate "$shared"/applications/*.desktop
for entry in "$shared"/metainfo/*.metainfo.xml; do
  # It passes with remarks only: the one made here is that .example, the top-level domain of
  # the maintainers' address, is not a known one.
  if ! appstreamcli validate --no-net "$entry" >"$work/appstream.log" 2>&1; then
    cat "$work/appstream.log" >&2
    exit 1
  fi
done
echo "desktop and AppStream entries valid: $(ls "$shared"/applications | wc -l), $(ls "$shared"/metainfo | wc -l)"
for package in "$dev_package" "$programs_package"; do
  tools/check-doc-links "$work/$package/usr/share/doc"
done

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
apt_in_root() {
  if ! in_root apt-get "$@" -y -q -o Dpkg::Use-Pty=0 >"$work/apt.log" 2>&1; then
    tail -n 30 "$work/apt.log" >&2
    exit 1
  fi
}
# Every file of the root but the package manager's own records, caches and logs, and the
# scratch folders.
files_in_root() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run \
    -o -path ./tmp -o -path ./root -o -path ./var/lib/dpkg -o -path ./var/lib/apt \
    -o -path ./var/cache -o -path ./var/log \) -prune -o -print | LC_ALL=C sort)
}

stamp "the tools and the libraries the packages need, in the clean root"
# The packages' own dependencies first, so that what they leave behind can be told apart.
needed=$(for package in $packages; do dpkg-deb -f "$(deb "$package")" Depends; done |
  tr ',' '\n' | sed -E 's/\|.*//; s/\(.*\)//; s/[[:space:]]//g' | grep -v -x -F "$packages" |
  sort -u)
# shellcheck disable=SC2086
apt_in_root install --no-install-recommends g++ cmake make pkg-config man-db $needed
files_in_root >"$work/files-before"

stamp "apt-get install of the three packages together"
mkdir "$root/root/packages"
for package in $packages; do
  cp "$(deb "$package")" "$root/root/packages/"
done
debs=()
for built in "$root"/root/packages/*.deb; do
  debs+=("/root/packages/${built##*/}")
done
apt_in_root install "${debs[@]}"
in_root dpkg-query -W -f='${Package} ${Version} ${Installed-Size} KB\n' $packages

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
# The window module of libconsole's package: a headless run loads nothing of SDL, a window run
# (a replay of a run that ends at its first key, on SDL's offscreen driver) loads the module
# from the library's folder. LD_DEBUG=files names every object the loader maps, those opened
# at run time included.
in_root pelloran --headless --keys x --journal /tmp/first-key.journal
in_root env LD_DEBUG=files pelloran --headless --keys x 2>"$work/headless.log"
if grep -E 'file=[^ ]*(SDL|window\.so)' "$work/headless.log"; then
  echo "a headless run loaded the above" >&2
  exit 1
fi
# The replay's last screen stays until a key, which nothing gives here: once the module is in,
# SIGTERM ends the run.
# (exec: the job's process is the program's own, for the signal)
(exec chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root LC_ALL=C.UTF-8 SDL_VIDEODRIVER=offscreen \
  LD_DEBUG=files pelloran --replay /tmp/first-key.journal 2>"$work/window.log") &
window_run=$!
for _ in $(seq 150); do
  grep -qE 'file=/usr/lib/[^/]+/console-[0-9]+/window\.so ' "$work/window.log" \
    && grep -q 'file=libSDL2' "$work/window.log" && break
  sleep 0.2
done
kill -TERM "$window_run" 2>/dev/null || true
wait "$window_run" || true
if ! grep -qE 'file=/usr/lib/[^/]+/console-[0-9]+/window\.so ' "$work/window.log"; then
  echo "a window run did not load the window module:" >&2
  grep 'file=' "$work/window.log" | grep -v 'needed by' >&2 || true
  exit 1
fi
echo "a headless run there loads nothing of SDL, a window run the window module"

stamp "the manual pages there"
for program in $programs; do
  in_root env MANWIDTH=80 man --warnings "$program" >"$work/man.txt" 2>"$work/man.err"
  if [ -s "$work/man.err" ] || ! grep -q -E "^ *$program +- " "$work/man.txt"; then
    echo "man $program:" >&2
    cat "$work/man.err" "$work/man.txt" >&2
    exit 1
  fi
done
head -n 4 "$work/man.txt"
# The README the pages name is there.
readme=$(sed -n 's/^ *The README of the suite: \(.*\)\.$/\1/p' "$work/man.txt")
if [ -z "$readme" ] || [ ! -f "$root$readme" ]; then
  echo "the manual pages name the README '$readme', which is not installed" >&2
  exit 1
fi

# libconsole links libpng privately and loads SDL2 with its window module: a program of one's
# own needs libconsole-dev and a compiler, none of their development files.
stamp "the example of $dev_package there"
in_root cp -r "/usr/share/doc/$dev_package/examples/hello" /root/hello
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

stamp "apt-get purge of the three packages"
# shellcheck disable=SC2086
apt_in_root purge $packages
states=$(in_root dpkg-query -W -f='${db:Status-Abbrev}${Package}\n' $packages 2>/dev/null || true)
if grep -v -E '^un ' <<<"$states" | grep -q .; then
  echo "left in the package database after the purge:" >&2
  echo "$states" >&2
  exit 1
fi
files_in_root >"$work/files-after"
if ! diff "$work/files-before" "$work/files-after" >"$work/files.diff"; then
  echo "the purge left the root changed:" >&2
  cat "$work/files.diff" >&2
  exit 1
fi
echo "after the purge the root holds the same files as before the install"
stamp "done"
