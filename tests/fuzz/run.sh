#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build on their seed corpora.
#   tests/fuzz/run.sh BUILD_DIR SECONDS [PARALLEL] [TARGET...]
# BUILD_DIR was configured with CC=clang CXX=clang++ -DQELPDF_FUZZ=ON.
# Each target runs SECONDS seconds, PARALLEL targets at a time (default 2).
# The seeds of tests/fuzz/corpus/TARGET are read, never written: new inputs
# go to BUILD_DIR/fuzz/corpus/TARGET and findings (crash-*, leak-*,
# timeout-*, oom-*) to BUILD_DIR/fuzz/findings/TARGET, with each run's log
# in BUILD_DIR/fuzz/TARGET.log. FUZZ_FLAGS adds libFuzzer flags (for a long
# run "-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1" keeps
# going after a finding). Exits 1 when any target reported a finding.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build dir}" && pwd)
seconds=${2:?seconds}
parallel=${3:-2}
shift $(( $# >= 3 ? 3 : $# ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in "$here"/corpus/*/; do targets+=("$(basename "$d")"); done
fi
out="$build/fuzz"
mkdir -p "$out"

run_one() {
  local t=$1 extra=()
  local bin="$build/tests/fuzz/$t"
  [ -x "$bin" ] || { echo "$t: no program $bin" >&2; return 1; }
  rm -rf "$out/findings/$t"
  mkdir -p "$out/corpus/$t" "$out/findings/$t"
  # The metafile replay also starts from the corpus of other programs' files.
  [ "$t" = fuzz_emf ] && extra+=("$here/../pdf/gdi/corpus")
  # Limits: the engine refuses pictures beyond 2^26 pixels (256 MiB at 32
  # bits); with the sanitizers' overhead 2.5 GB is the most one input may
  # take, and 20 s the longest.
  local rc=0
  # shellcheck disable=SC2086
  "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -malloc_limit_mb=1024 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/findings/$t/" ${FUZZ_FLAGS:-} \
    "$out/corpus/$t" "$here/corpus/$t" "${extra[@]}" >"$out/$t.log" 2>&1 || rc=$?
  local last
  last=$(grep -E '^#[0-9]+.*(cov|DONE)' "$out/$t.log" | tail -1 || true)
  local runs
  runs=$(grep -E '^stat::number_of_executed_units' "$out/$t.log" | awk '{s += $2} END {print s + 0}')
  echo "$t: exit $rc, $runs executions; $last"
  return $rc
}
# fontconfig's process-lifetime caches are no leak of ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/../lsan.supp:print_suppressions=0}
export -f run_one
export build out here seconds

failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} || failed=1
for t in "${targets[@]}"; do
  if compgen -G "$out/findings/$t/*" >/dev/null; then
    echo "findings of $t:" >&2
    ls "$out/findings/$t" >&2
    failed=1
  fi
done
exit $failed
