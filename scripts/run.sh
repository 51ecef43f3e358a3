#!/usr/bin/env bash
# Sets up this machine, builds the product, creates the demo installation when it is missing
# and runs the application server on it (until Ctrl+C).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORM_TESTS=OFF -DORM_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"

demo=$root/demo
if [ ! -f "$demo/registry.reg" ]; then
  build-release/services/appserver/orm-demo --folder "$demo" --items 300 --seed 1
  cp build-release/share/Language "$demo/Client/Language"
  cp -r build-release/share/C_DATA "$demo/Client/"
fi

cat <<MSG
The demo installation is in $demo; the application server now serves it on loopback.
Still to come: the work manager, the host shell and the plan screen itself, which will
open here as a window once they exist. Stop the server with Ctrl+C.
MSG
export ORM_REGISTRY=$demo/registry.reg
exec build-release/services/appserver/orm-appserver
