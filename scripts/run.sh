#!/usr/bin/env bash
# Sets up this machine, builds the product, creates the demo installation when it is missing
# and opens a window on the Qt widget set. Without a display the window opens under Xvfb, a
# screenshot of it is written to the demo folder and the command says where.
#   scripts/run.sh            the window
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

# The window: the sample window of the Qt widget set until the host shell opens the plan
# program here.
window=(build-release/tools/qt_sample/orm-qt-sample)
if [ -n "${DISPLAY:-}" ]; then
  exec "${window[@]}"
fi
shot=$demo/screenshot.png
tools/screenshot.sh "$shot" "${window[@]}"
echo "There is no display: the window ran under Xvfb; its screenshot is $shot"
