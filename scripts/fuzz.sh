#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in build-fuzz and
# runs them side by side for a bounded time; a crash fails. Seeds come from the folders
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
# One target's run; its log holds libFuzzer's output, a crash answers 1.
run_target() {
  local t=$1 corpus seeds=() options=() log="$dir/artifacts/$1.log" status=0
  corpus=$(mktemp -d)
  if [ -f "fuzz/$t.seeds" ]; then
    while read -r s; do [ -n "$s" ] && seeds+=("$s"); done <"fuzz/$t.seeds"
  fi
  [ -f "fuzz/$t.dict" ] && options+=(-dict="fuzz/$t.dict")
  "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
    "${options[@]}" -artifact_prefix="$dir/artifacts/$t-" "$corpus" "${seeds[@]}" >"$log" 2>&1 || status=1
  rm -rf "$corpus"
  return "$status"
}

# The targets run side by side, each on one core, at most VF_FUZZ_JOBS (all
# cores) at once, so the whole run takes about SECONDS per round of targets.
jobs=${VF_FUZZ_JOBS:-$(nproc)}
declare -A running=()
failed=()
reap() {
  local pid status=0 t
  wait -n -p pid || status=$?
  for t in "${!running[@]}"; do
    [ "${running[$t]}" = "$pid" ] || continue
    [ "$status" -eq 0 ] || failed+=("$t")
    unset "running[$t]"
  done
}
for t in "${targets[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do reap; done
  echo "fuzz: $t for ${seconds}s" >&2
  run_target "$t" &
  running[$t]=$!
done
while [ "${#running[@]}" -gt 0 ]; do reap; done
for t in "${targets[@]}"; do
  grep -E '^Done|^#[0-9]+.*DONE' "$dir/artifacts/$t.log" | tail -n 1 | sed "s/^/fuzz: $t: /" >&2 || true
done
for t in "${failed[@]}"; do
  tail -n 60 "$dir/artifacts/$t.log" >&2
  echo "fuzz: $t found a crash (see $dir/artifacts)" >&2
done
[ "${#failed[@]}" -eq 0 ]
