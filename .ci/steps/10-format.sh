#!/usr/bin/env bash
# CI: the C++ sources are in the house style.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/format --check
