#!/usr/bin/env bash
# The browser build and its browser tests: Debian's emscripten builds the site, Debian's
# chromium (driven by playwright-core from npm) runs every program in the page, and the
# pictures are compared with the native headless host's snapshots from the Release build.
set -euo pipefail
cd "$(dirname "$0")/../.."
export DEBIAN_FRONTEND=noninteractive
start=$(date +%s)
stamp() { echo "--- $1 ($(( $(date +%s) - start )) s)"; }

packages=(emscripten chromium python3 cmake ninja-build)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  stamp "installing ${missing[*]}"
  # .ci/run has updated the package lists; a run of this step on its own may not have.
  compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null || apt-get update -qq
  # Without the recommended desktop packages (printer tools, notifications, numpy, node-tap).
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

stamp "building the site"
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_SITE_DIR="$PWD/build-wasm/site" >/dev/null
cmake --build build-wasm 2>&1 | tee build-wasm/build.log
# Asyncify passes over a name in web/asyncify_remove.json that matches no function (renamed, or
# merged into its callers) with a warning, and instruments what the name was to keep clear.
if grep -q "Asyncify removelist contained a non-existing function" build-wasm/build.log; then
  echo "web/asyncify_remove.json names a function that is not one of its own in the programs" >&2
  exit 1
fi

# ServiceAfterWork stays a function of its own in every program, called where a Work budget
# runs out: copied into its callers, its call through the dispatcher would have Asyncify
# instrument the programs' point loops after all. The programs' shared JavaScript names the
# export that is the function; wasm-dis (binaryen, which emscripten brings) shows the calls to it
# in each program's module, once expanded.
export_name=$(grep -oE 'Module\["__ZN7console6detail16ServiceAfterWorkEv"\]=Module\["[^"]+"\]\["[^"]+"\]' <(gzip -dc build-wasm/site/runtime.js.gz) |
  sed -E 's/.*\["([^"]+)"\]$/\1/' || true)
if [ -z "$export_name" ]; then
  echo "runtime.js.gz does not name the export that is ServiceAfterWork" >&2
  exit 1
fi
checked=0
expanded=$(mktemp)
trap 'rm -f "$expanded"' EXIT
for module in build-wasm/site/*.wasm.gz; do
  gzip -dc "$module" >"$expanded"
  wat=$(wasm-dis "$expanded")
  index=$(sed -n "s/^ (export \"$export_name\" (func \$\([0-9]*\)))\$/\1/p" <<<"$wat")
  if [ -z "$index" ] || ! grep -qF "(call \$$index)" <<<"$wat"; then
    echo "${module##*/}: ServiceAfterWork is not called as a function of its own (merged into its callers)" >&2
    exit 1
  fi
  checked=$((checked + 1))
done
if [ "$checked" -ne "$(tools/programs | wc -l)" ]; then
  echo "ServiceAfterWork found in $checked programs of the site, not in each of $(tools/programs | wc -l)" >&2
  exit 1
fi

# The whole site, pictures included, as a browser downloads and stores it: at most 2.5 MB. The
# figure the docs give (in MB, "by `du -sb site`") is the measured one, to within 5 %.
site_bytes=$(du -sb build-wasm/site | cut -f1)
echo "the site: $site_bytes bytes (du -sb)"
if [ "$site_bytes" -gt 2500000 ]; then
  echo "the site is $site_bytes bytes, more than 2.5 MB" >&2
  exit 1
fi
for doc in README.md docs/web.md; do
  stated=$(grep -oE '[0-9]+\.[0-9]+ MB by `du -sb' "$doc" | grep -oE '^[0-9.]+' || true)
  [ -n "$stated" ] || { echo "$doc gives no size of the site (\"N.NN MB by \`du -sb site\`\")" >&2; exit 1; }
  for mb in $stated; do
    if ! awk -v mb="$mb" -v bytes="$site_bytes" 'BEGIN { d = mb * 1e6 / bytes - 1; exit !(d <= 0.05 && d >= -0.05) }'; then
      echo "$doc says the site is $mb MB; it measures $site_bytes bytes" >&2
      exit 1
    fi
  done
done

# The reference snapshots come from the native programs (the Release build of the main run).
native=build
if [ ! -f "$native/CMakeCache.txt" ]; then
  native=build-web-native
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF -DSUITE_WINDOW_HOST=OFF >/dev/null
fi
cmake --build "$native" --target quensari pelloran talviren

stamp "installing playwright-core"
(cd web/tests && npm ci --no-audit --no-fund --loglevel=error)

stamp "browser tests"
node web/tests/browser_test.mjs --site build-wasm/site --native "$native"
stamp "done"
