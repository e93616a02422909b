#!/usr/bin/env bash
# Set-up, an optimised build, then volumeforge with the given arguments.
# Usage: scripts/run.sh SUBCOMMAND [OPTIONS] FILE...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && scripts/setup.sh && scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DVF_BUILD_TESTS=OFF -DVF_BUILD_BENCH=OFF) >&2
exec "$root/build-release/app/volumeforge" "$@"
