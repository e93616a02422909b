#!/usr/bin/env bash
# Set-up, an optimised build, then volumeforge.
# Usage: scripts/run.sh                 builds a copy of the samples in the build folder
#        scripts/run.sh SUBCOMMAND [OPTIONS] FILE...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && scripts/setup.sh && scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DVF_BUILD_TESTS=OFF -DVF_BUILD_BENCH=OFF) >&2
if [ $# -gt 0 ]; then
    exec "$root/build-release/app/volumeforge" "$@"
fi
# The sample is built from a copy, so the checkout stays as it is.
sample="$root/build-release/example"
rm -rf "$sample"
cp -R "$root/resources/Samples" "$sample"
status=0
"$root/build-release/app/volumeforge" build "$sample/sample.htm" || status=$?
echo "book: $sample/sample.cvm"
echo "log:  $sample/sample.log"
exit "$status"
