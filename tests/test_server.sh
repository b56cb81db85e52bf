#!/usr/bin/env bash
# Starts or stops the throwaway PostgreSQL cluster that the suites' server runs use:
#   test_server.sh start|stop STATE_DIR
# The cluster listens on a unix socket in a temporary folder only (no TCP), trusts local
# connections, and is removed with its folder on stop. STATE_DIR/conninfo tells the tests
# where it is. For measurements, KARVEL_SERVER_DURABLE=1 keeps the server's fsync on (tests turn
# it off) and KARVEL_SERVER_PORT=N makes it listen on 127.0.0.1:N instead of the socket.
set -euo pipefail
action="$1"
state="$2"

bindir=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && bindir="$d"; done
if [ -z "$bindir" ]; then
  echo "no PostgreSQL server found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

as=()
user="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root: it runs as the postgres account.
  as=(runuser -u postgres --)
  user=postgres
fi

stop_cluster() {
  [ -f "$state/root" ] || return 0
  local root
  root="$(cat "$state/root")"
  if [ -d "$root/data" ]; then
    "${as[@]}" "$bindir/pg_ctl" -D "$root/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$root"
  rm -f "$state/root" "$state/conninfo"
}

case "$action" in
  start)
    stop_cluster  # one left by an interrupted run
    mkdir -p "$state"
    root="$(mktemp -d "${TMPDIR:-/tmp}/karvel-pg.XXXXXX")"
    echo "$root" >"$state/root"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$root"
    "${as[@]}" "$bindir/initdb" -D "$root/data" -U "$user" -A trust -E UTF8 --locale=C \
      --no-sync >"$root/initdb.log" 2>&1 || { cat "$root/initdb.log" >&2; exit 1; }
    fsync=off
    [ "${KARVEL_SERVER_DURABLE:-}" = 1 ] && fsync=on
    listen="''"
    host="$root"
    if [ -n "${KARVEL_SERVER_PORT:-}" ]; then
      listen=127.0.0.1
      host=127.0.0.1
    fi
    "${as[@]}" "$bindir/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 30 \
      -o "-c listen_addresses=$listen -p ${KARVEL_SERVER_PORT:-5432} -k $root -c fsync=$fsync -c max_connections=100" \
      start >/dev/null || { cat "$root/server.log" >&2; exit 1; }
    echo "host=$host port=${KARVEL_SERVER_PORT:-5432} user=$user dbname=postgres" >"$state/conninfo"
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
