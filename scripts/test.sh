#!/usr/bin/env bash
# Sets up this machine, builds everything once with clang, warnings as errors, the address and
# undefined-behaviour sanitizers and fuzzer coverage, then runs every test in one CTest run: the
# GoogleTest programs and the fuzz targets, each of which replays its checked-in corpus and then
# tries a fixed number of inputs from a fixed seed. Benchmarks are built, not run.
# ORM_JOBS sets the number of parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ORM_JOBS:-$(nproc)}

bash scripts/setup.sh

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DORM_WERROR=ON -DORM_SANITIZE=ON -DORM_FUZZ=ON \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build build-test -j "$jobs"

# The product as a site installs it: a fresh build installed into a temporary prefix and run
# from the installed files only.
ORM_JOBS="$jobs" bash tests/e2e/install_check.sh

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# The application server's engine-neutral tests once more, on a PostgreSQL cluster of their own.
scripts/with-postgres.sh ctest --test-dir build-test --output-on-failure -j "$jobs" \
  -R 'appserver_(sql|provider|apply|functions|paging|demo|socket|client)_test'
ctest --test-dir build-test --output-on-failure -j "$jobs"
