#!/usr/bin/env bash
# Sets up this machine, builds the product, creates the demo installation when it is missing
# and opens the plan program in the host shell for the demo user, on the application server
# inside the shell's process, through the Qt widget set. Without a display it runs under
# Xvfb, a screenshot of the started window is written to the demo folder and the command
# says where.
#   scripts/run.sh            the plan program's window
#   scripts/run.sh --server   the application server program alone, on the demo (until Ctrl+C)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=window
case "${1:-}" in
  "") ;;
  --server) mode=server ;;
  *)
    echo "usage: $0 [--server]" >&2
    exit 2
    ;;
esac

bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORM_TESTS=OFF -DORM_BENCH=OFF >/dev/null
cmake --build build-release -j "$(nproc)"

demo=$root/demo
if [ ! -f "$demo/registry.reg" ]; then
  build-release/services/appserver/orm-demo --folder "$demo" --items 300 --seed 1
  cp build-release/share/Language "$demo/Client/Language"
  cp -r build-release/share/C_DATA "$demo/Client/"
fi
export ORM_REGISTRY=$demo/registry.reg

if [ "$mode" = server ]; then
  echo "The demo installation is in $demo; the application server now serves it on loopback."
  echo "Stop it with Ctrl+C."
  exec build-release/services/appserver/orm-appserver
fi

# The host shell signs in the client profile's demo user and starts the plan program.
window=(build-release/services/shell/orm-shell)
if [ -n "${DISPLAY:-}" ]; then
  exec "${window[@]}"
fi
shot=$demo/screenshot.png
tools/screenshot.sh "$shot" "${window[@]}"
echo "There is no display: the plan program ran under Xvfb; its window's screenshot is $shot"
