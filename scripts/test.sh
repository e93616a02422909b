#!/usr/bin/env bash
# Set-up, build and the whole test suite. Usage: scripts/test.sh [BUILD_DIR [cmake options...]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dir=${1:-build}; shift || true
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" </dev/null
