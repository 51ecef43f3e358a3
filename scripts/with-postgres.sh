#!/usr/bin/env bash
# Runs a command beside a PostgreSQL cluster of its own: initdb in a temporary folder, the
# server listening only on a Unix socket in that folder (no TCP, no system service), stopped
# and removed when the command ends. The command finds the cluster through ORM_PG_HOST (the
# socket folder), ORM_PG_PORT and ORM_PG_USER, and ORM_TEST_ENGINE=postgres.
#   scripts/with-postgres.sh ctest --test-dir build -R appserver_
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENTS...]" >&2; exit 2; }

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "$0: no PostgreSQL server binaries (scripts/setup.sh)" >&2; exit 1; }

folder=$(mktemp -d /tmp/orm-pg.XXXXXX)
as_owner=()
if [ "$(id -u)" = 0 ]; then
  # The server refuses to run as root: the cluster belongs to the postgres system user.
  chown postgres: "$folder"
  as_owner=(runuser -u postgres --)
fi
stop() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$folder"
}
trap stop EXIT

"${as_owner[@]}" "$bin/initdb" -D "$folder/data" -U postgres -E UTF8 --locale=C.UTF-8 \
  --auth=trust >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -o \
  "-c listen_addresses='' -k $folder -p 5432 -c fsync=off -c max_connections=200" start >/dev/null

export ORM_PG_HOST=$folder ORM_PG_PORT=5432 ORM_PG_USER=postgres ORM_TEST_ENGINE=postgres
"$@"
