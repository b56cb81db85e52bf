#!/usr/bin/env bash
# Starts or stops the throwaway PostgreSQL cluster that the suites' server runs use:
#   test_server.sh start|stop STATE_DIR
# The cluster listens on a unix socket in a temporary folder only (no TCP), trusts local
# connections, and is removed with its folder on stop. STATE_DIR/conninfo tells the tests
# where it is. For measurements, KARVEL_SERVER_DURABLE=1 keeps the server's fsync on (tests turn
# it off) and KARVEL_SERVER_PORT=N makes it listen on 127.0.0.1:N instead of the socket.
# KARVEL_TEST_DATABASE (a libpq connection string for a role that may create schemas in that
# database) runs the suites on that server instead: no cluster is made, and each test removes
# the schema it made.
set -euo pipefail
action="$1"
state="$2"

if [ -n "${KARVEL_TEST_DATABASE:-}" ]; then
  case "$action" in
    start) mkdir -p "$state" && printf '%s\n' "$KARVEL_TEST_DATABASE" >"$state/conninfo" ;;
    stop) rm -f "$state/conninfo" ;;
  esac
  exit 0
fi

# shellcheck source=pg_cluster.sh
. "$(dirname "${BASH_SOURCE[0]}")/pg_cluster.sh"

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
    root="$(new_cluster_root karvel-pg)"
    echo "$root" >"$state/root"
    init_cluster "$root/data" "$root/initdb.log"
    fsync=off
    [ "${KARVEL_SERVER_DURABLE:-}" = 1 ] && fsync=on
    listen="''"
    host="$root"
    if [ -n "${KARVEL_SERVER_PORT:-}" ]; then
      listen=127.0.0.1
      host=127.0.0.1
    fi
    "${as[@]}" "$bindir/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t "$start_wait" \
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
