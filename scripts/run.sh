#!/usr/bin/env bash
# Sets up this machine, builds the product and runs it on its embedded default.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORM_TESTS=OFF -DORM_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"

echo "Built the platform layer. The application server, the host shell and the plan screen"
echo "are still to come; once they exist this command starts them on the demo installation."
