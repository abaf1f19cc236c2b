#!/usr/bin/env bash
# CI: the suite as a user installs it. A Release build of its own is installed into a
# temporary prefix and then removed, and the installed tree is moved: from there every program
# must run headless and make the gallery's files byte for byte (tools/gallery), a headless run
# must load nothing of SDL and a window run the window module beside the library, the manual
# pages must render without a warning, the desktop and AppStream entries validate and the
# installed documents' links lead to installed files. Then the example of
# docs/writing-a-program.md is built against the moved tree with find_package(console) and
# with pkg-config, and from the source tree through FetchContent; each must run headless to
# the picture in examples/hello/.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
start=$(date +%s)
stamp() { echo "--- $1 ($(( $(date +%s) - start )) s)"; }
apt-get install -y -qq cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev libgif-dev \
  man-db desktop-file-utils appstream >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=build-install

stamp "building and installing into a temporary prefix"
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF >/dev/null
cmake --build "$build" >/dev/null
cmake --install "$build" --prefix "$work/installed" >/dev/null
rm -rf "$build"
mv "$work/installed" "$work/moved"
prefix=$work/moved

stamp "what is installed"
# Nothing but these: no tests, benchmarks, fuzz targets or console internals.
allowed=(
  'bin/[a-z]+'
  'include/console/.+\.h'
  'lib/libconsole\.so(\.[0-9]+)*'
  'lib/console-[0-9]+/window\.so'
  'lib/cmake/console/console[A-Za-z-]*\.cmake'
  'lib/pkgconfig/console\.pc'
  'share/man/man1/[a-z]+\.1\.gz'
  'share/applications/[a-z]+\.desktop'
  'share/icons/hicolor/(48x48|64x64|128x128|256x256)/apps/[a-z]+\.png'
  'share/metainfo/[a-z0-9_.]+\.[a-z]+\.metainfo\.xml'
  'share/doc/vga-console-suite/(README|writing-a-program)\.md'
  'share/doc/vga-console-suite/examples/hello/(CMakeLists\.txt|hello\.cpp|hello\.png)'
)
pattern="^($(IFS='|'; echo "${allowed[*]}"))\$"
unexpected=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | grep -v -E "$pattern" || true)
if [ -n "$unexpected" ]; then
  echo "installed beyond the suite's files:" >&2
  echo "$unexpected" >&2
  exit 1
fi
programs=$(tools/programs | sort)
for dir in bin share/man/man1 share/applications share/metainfo \
    share/icons/hicolor/{48x48,64x64,128x128,256x256}/apps; do
  found=$(cd "$prefix/$dir" && ls | sed -E 's/\.(1\.gz|desktop|png)$//; s/^.*\.([a-z]+)\.metainfo\.xml$/\1/' |
    sort)
  if [ "$found" != "$programs" ]; then
    echo "$dir holds $(echo $found), not one for each of $(echo $programs)" >&2
    exit 1
  fi
done
for program in $programs; do
  runpath=$(readelf -d "$prefix/bin/$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p')
  if [ "$runpath" != '$ORIGIN/../lib' ]; then
    echo "$program: run path '$runpath', not \$ORIGIN/../lib" >&2
    exit 1
  fi
done
# libconsole has a version and a name for its ABI, which the programs load it by.
soname=$(readelf -d "$prefix/lib/libconsole.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
if [[ ! $soname =~ ^libconsole\.so\.[0-9]+$ ]] || [ ! -e "$prefix/lib/$soname" ] ||
    ! readelf -d "$prefix/bin/vortelis" | grep -q "NEEDED.*\[$soname\]"; then
  echo "libconsole's SONAME is '$soname'" >&2
  exit 1
fi

stamp "every installed program headless, against the gallery"
tools/gallery --bin-dir "$prefix/bin" --out "$work/gallery" >/dev/null
for file in docs/gallery/*; do
  cmp "$file" "$work/gallery/${file##*/}"
done

stamp "the window module: loaded from the moved tree for a window alone"
# LD_DEBUG=files names every object the loader maps, those opened at run time included. The
# window run replays a headless one that ends at its first key, on SDL's offscreen driver.
module=$(ls "$prefix"/lib/console-*/window.so)
"$prefix/bin/pelloran" --headless --keys x --journal "$work/first-key.journal"
LD_DEBUG=files "$prefix/bin/pelloran" --headless --keys x 2>"$work/headless.log"
if grep -E 'file=[^ ]*(SDL|window\.so)' "$work/headless.log"; then
  echo "a headless run loaded the above" >&2
  exit 1
fi
# The replay's last screen stays until a key, which nothing gives here: once SDL is in, SIGTERM
# ends the run.
SDL_VIDEODRIVER=offscreen LD_DEBUG=files "$prefix/bin/pelloran" --replay "$work/first-key.journal" \
  2>"$work/window.log" &
window_run=$!
for _ in $(seq 150); do
  grep -qF "file=$module " "$work/window.log" && grep -q 'file=libSDL2' "$work/window.log" && break
  sleep 0.2
done
kill -TERM "$window_run" 2>/dev/null || true
wait "$window_run" || true
if ! grep -qF "file=$module " "$work/window.log" || ! grep -q 'file=libSDL2' "$work/window.log"; then
  echo "a window run did not load $module and SDL:" >&2
  grep 'file=' "$work/window.log" | grep -v 'needed by' >&2 || true
  exit 1
fi

stamp "manual pages, desktop and AppStream entries, documents"
for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" \
    2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "${page##*/}: $warnings" >&2
    exit 1
  fi
done
desktop-file-validate "$prefix"/share/applications/*.desktop
# Each entry's command, as a menu runs it (no shell): the installed program takes its options.
for entry in "$prefix"/share/applications/*.desktop; do
  read -ra command <<<"$(sed -n 's/^Exec=//p' "$entry")"
  if ! "$prefix/bin/${command[0]}" "${command[@]:1}" --help >/dev/null; then
    echo "${entry##*/}: its Exec, ${command[*]}, is refused" >&2
    exit 1
  fi
done
for entry in "$prefix"/share/metainfo/*.metainfo.xml; do
  # It passes with remarks only: the one made here is that .example, the top-level domain of
  # the maintainers' address, is not a known one.
  if ! appstreamcli validate --no-net "$entry" >"$work/appstream.log" 2>&1; then
    cat "$work/appstream.log" >&2
    exit 1
  fi
done
tools/check-doc-links "$prefix/share/doc"

# The example's picture: the run of docs/writing-a-program.md.
run_example() {
  rm -f "$work/hello.png"
  "$1" --headless --clock 45000.5 --keys '{Enter}{polls:1}x' --snapshot "$work/hello.png"
  cmp examples/hello/hello.png "$work/hello.png"
}

stamp "the example with find_package(console)"
cmake -S examples/hello -B "$work/hello-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >/dev/null
cmake --build "$work/hello-cmake" >/dev/null
run_example "$work/hello-cmake/hello"

stamp "the example with pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror examples/hello/hello.cpp \
  $(pkg-config --cflags --libs console) -Wl,-rpath,"$(pkg-config --variable=libdir console)" \
  -o "$work/hello-pc"
run_example "$work/hello-pc"
unset PKG_CONFIG_PATH

stamp "the example on the source tree through FetchContent"
mkdir "$work/fetch"
cat >"$work/fetch/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(fetch_hello LANGUAGES CXX)
include(FetchContent)
FetchContent_Declare(console SOURCE_DIR "$PWD" OVERRIDE_FIND_PACKAGE)
FetchContent_MakeAvailable(console)
add_subdirectory("$PWD/examples/hello" hello)
END
cmake -S "$work/fetch" -B "$work/fetch/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/fetch/build" --target hello >/dev/null
run_example "$work/fetch/build/hello/hello"
stamp "done"
