#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in build-fuzz and
# runs each for a bounded time; a crash fails. Seeds come from the folders
# listed in fuzz/<target>.seeds (one per line, relative to the repository),
# and fuzz/<target>.dict, when there is one, is the mutator's dictionary;
# findings are kept in build-fuzz/artifacts.
# Usage: scripts/fuzz.sh [SECONDS per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build-fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVF_BUILD_FUZZ=ON -DVF_BUILD_TESTS=OFF -DVF_BUILD_BENCH=OFF >/dev/null
mapfile -t targets < <(cd fuzz && ls -- *_fuzz.cpp | sed 's/\.cpp$//')
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
mkdir -p "$dir/artifacts"
for t in "${targets[@]}"; do
  corpus=$(mktemp -d)
  seeds=()
  if [ -f "fuzz/$t.seeds" ]; then
    while read -r s; do [ -n "$s" ] && seeds+=("$s"); done <"fuzz/$t.seeds"
  fi
  options=()
  [ -f "fuzz/$t.dict" ] && options+=(-dict="fuzz/$t.dict")
  log="$dir/artifacts/$t.log"
  echo "fuzz: $t for ${seconds}s" >&2
  if ! "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
      "${options[@]}" -artifact_prefix="$dir/artifacts/" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz: $t found a crash (see $dir/artifacts)" >&2
    rm -rf "$corpus"
    exit 1
  fi
  grep -E '^Done|^#[0-9]+.*DONE' "$log" | tail -n 1 >&2 || true
  rm -rf "$corpus"
done
