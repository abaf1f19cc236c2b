#!/usr/bin/env bash
# CI: the library's exports and the fast-path record's layout against the ABI description kept
# for its SONAME (tools/abi): a change without a new SONAME fails here.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/abi
