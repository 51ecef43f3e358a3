#!/usr/bin/env bash
# Builds the product afresh, installs it into a temporary prefix, removes the build folder and
# runs the installed programs from the installed files only; checks the desktop entry, the
# service unit and the Debian package built from the same installation rules.
# Usage: tests/e2e/install_check.sh [extra cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
started=$SECONDS
# Beside the other build folders, so that the shared compiler cache serves it.
build=$root/build-install-check
work=$(mktemp -d "${TMPDIR:-/tmp}/orm-install-check.XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work" "$build"
}
trap cleanup EXIT
fail() {
  echo "install check: $*" >&2
  exit 1
}

options=(-G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DORM_TESTS=OFF -DORM_BENCH=OFF)
command -v clang++ >/dev/null && options+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
command -v ccache >/dev/null && options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
rm -rf "$build"
cmake -S . -B "$build" "${options[@]}" "$@" >"$work/configure.log" || fail "configure failed: $(tail -5 "$work/configure.log")"
cmake --build "$build" -j "${ORM_JOBS:-6}" >"$work/build.log" || fail "build failed: $(tail -20 "$work/build.log")"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || fail "cpack failed: $(tail -5 "$work/cpack.log")"
rm -rf "$build"
echo "installed into a temporary prefix, build folder removed:"
(cd "$prefix" && find . -type f | sort | sed 's|^\./|  |')

# Every installed program answers --help and --version and refuses a bad argument in one line.
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  "$program" --version | grep -q "^$name [0-9]" || fail "$name --version"
  "$program" --help | head -1 | grep -q "^usage: $name" || fail "$name --help"
  set +e
  "$program" --no-such-option >/dev/null 2>"$work/bad.err"
  code=$?
  set -e
  [ "$code" -eq 2 ] && [ "$(wc -l <"$work/bad.err")" -eq 1 ] || fail "$name on a bad argument: exit $code, $(cat "$work/bad.err")"
  # Its libraries come from the system or the installation, never from the source tree.
  if ldd "$program" | grep -E "not found|$root"; then fail "$name links outside the installation"; fi
done
for library in "$prefix"/lib/ormandx06/*.so*; do
  [ -e "$library" ] || continue
  if ldd "$library" | grep -E "not found|$root"; then fail "$library links outside the installation"; fi
done

# The installed demo generator writes an installation; the installed server serves it until
# SIGTERM and then stops by itself with exit code 0.
"$prefix/bin/orm-demo" --folder "$work/demo" --items 20 --seed 1 >/dev/null
"$prefix/bin/orm-appserver" --profile "$work/demo/Server/HarrowS.ini" --port 0 >"$work/server.out" 2>"$work/server.err" &
server=$!
for _ in $(seq 100); do grep -q '^port ' "$work/server.out" && break; sleep 0.1; done
port=$(sed -n 's/^port //p' "$work/server.out")
[ -n "$port" ] || fail "the installed server did not start: $(cat "$work/server.err")"
exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "the installed server does not accept on port $port"
exec 3>&-
kill -TERM "$server"
set +e
wait "$server"
code=$?
set -e
server=
[ "$code" -eq 0 ] || fail "the installed server ended with $code on SIGTERM: $(cat "$work/server.err")"
echo "installed orm-demo wrote a demo installation; installed orm-appserver served it on port $port and stopped on SIGTERM"

# The installed shell opens the module's window over that installation through Qt, under
# Xvfb, from the installed files only.
cp "$prefix/share/ormandx06/Language" "$work/demo/Client/Language"
cp -r "$prefix/share/ormandx06/C_DATA" "$work/demo/Client/"
ORM_REGISTRY=$work/demo/registry.reg tools/screenshot.sh "$work/shell.png" "$prefix/bin/orm-shell" \
  >"$work/shell.out" 2>&1 || fail "the installed shell did not show its window: $(tail -5 "$work/shell.out")"
[ -s "$work/shell.png" ] || fail "the installed shell's window left no screenshot"
echo "installed orm-shell showed $(grep -o '"[^"]*"' "$work/shell.out" | head -1) under Xvfb"

desktop-file-validate "$prefix/share/applications/ormandx06.desktop" || fail "desktop entry"
echo "desktop entry: desktop-file-validate passed"
systemd-analyze verify "$prefix/lib/systemd/system/orm-appserver.service" || fail "service unit"
echo "service unit: systemd-analyze verify passed"

deb=$(ls "$work"/deb/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q libsqlite3 || fail "the package does not depend on SQLite: $depends"
echo "Debian package $(basename "$deb"): Depends: $depends"
echo "install check passed in $((SECONDS - started)) s"
