#!/usr/bin/env bash
# scripts/fuzz.sh NAME MINUTES: searches with the fuzz target NAME for MINUTES minutes from a
# random seed, in the test command's build (build-test). Of the new inputs, those that reach
# code the corpus does not are merged into the checked-in corpus tests/fuzz/corpus/NAME/
# (review and commit them); a failing input is left in build-test/search/NAME/ and named.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh NAME MINUTES" >&2
  exit 2
fi
name=$1 minutes=$2
corpus=tests/fuzz/corpus/$name
if [ ! -d "$corpus" ]; then
  echo "no fuzz target $name: there is no folder $corpus" >&2
  exit 2
fi
jobs=${ORM_JOBS:-$(nproc)}
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DORM_WERROR=ON -DORM_SANITIZE=ON -DORM_FUZZ=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build build-test -j "$jobs" --target "$name"

program=$(find build-test/tests -type f -name "$name" -perm -u+x | head -n 1)
work=build-test/search/$name
rm -rf "$work"
mkdir -p "$work/new"
seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
echo "fuzzing $name for $minutes minutes with -seed=$seed"
root=$PWD
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The target's files (temporary folder, drives, registry) stay in the search folder.
export TMPDIR=$root/$work ORM_DRIVES=$root/$work/drives ORM_REGISTRY=$root/$work/registry.reg
corpora=("$root/$work/new" "$root/$corpus")
seeds=build-test/testwork/$name/seeds
[ -d "$seeds" ] && corpora+=("$root/$seeds")
status=0
(cd "$work" && "$root/$program" -seed="$seed" -max_total_time=$((minutes * 60)) \
   -rss_limit_mb=2048 -timeout=60 -print_final_stats=1 -artifact_prefix="$root/$work/" \
   "${corpora[@]}") || status=$?
(cd "$work" && "$root/$program" -merge=1 "$root/$corpus" "$root/$work/new" >merge.log 2>&1) || true
if [ $status -ne 0 ]; then
  cat <<MSG

$name failed on the input in $(ls -t "$work"/crash-* "$work"/leak-* "$work"/timeout-* \
    "$work"/oom-* 2>/dev/null | head -n 1) (seed $seed).
Reproduce it with: $program INPUT
To turn it into a regression case: write a unit test with the input that fails, mend the
fault (or, when the input shows that the target's property claims too much, correct the
property), then copy the input into $corpus/ so that the test command replays it from now on.
MSG
  exit $status
fi
echo "done; new corpus entries, if any, are in $corpus (git status shows them)"
