#!/usr/bin/env bash
# A primary and a synchronous standby streaming from it, for the takeover test:
#   standby_pair.sh start|freeze-standby|thaw-standby|stop-standby|start-standby|kill-primary|
#                   promote|stop STATE_DIR
# Both listen on unix sockets in one temporary folder (ports 5432 and 5433); STATE_DIR/conninfo
# names both with target_session_attrs=read-write, as README's standby section does.
set -euo pipefail
action="$1"
state="$2"

# shellcheck source=pg_cluster.sh
. "$(dirname "${BASH_SOURCE[0]}")/pg_cluster.sh"
root=""
[ -f "$state/root" ] && root="$(cat "$state/root")"

case "$action" in
  start)
    mkdir -p "$state"
    root="$(new_cluster_root karvel-pair)"
    echo "$root" >"$state/root"
    init_cluster "$root/primary" "$root/initdb.log"
    "${as[@]}" "$bindir/pg_ctl" -D "$root/primary" -l "$root/primary.log" -w -t "$start_wait" \
      -o "-c listen_addresses='' -p 5432 -k $root -c fsync=off -c synchronous_standby_names='*'" \
      start >/dev/null || { cat "$root/primary.log" >&2; exit 1; }
    "${as[@]}" "$bindir/pg_basebackup" -h "$root" -p 5432 -U "$user" -D "$root/standby" -R \
      -X stream >/dev/null
    "${as[@]}" "$bindir/pg_ctl" -D "$root/standby" -l "$root/standby.log" -w -t "$start_wait" \
      -o "-c listen_addresses='' -p 5433 -k $root -c fsync=off" start >/dev/null ||
      { cat "$root/standby.log" >&2; exit 1; }
    for _ in $(seq $((start_wait * 10))); do
      sync="$("${as[@]}" "$bindir/psql" -h "$root" -p 5432 -U "$user" -d postgres -Atc \
        "SELECT count(*) FROM pg_stat_replication WHERE sync_state = 'sync'")"
      [ "$sync" = 1 ] && break
      sleep 0.1
    done
    echo "host=$root,$root port=5432,5433 user=$user dbname=postgres" \
      "target_session_attrs=read-write" >"$state/conninfo"
    ;;
  kill-primary)
    # The primary's machine dies: its server and every process it started, by their ids.
    postmaster="$(head -1 "$root/primary/postmaster.pid")"
    pids="$postmaster $(pgrep -P "$postmaster" | tr '\n' ' ')"
    echo "$pids" >"$state/primary-pids"
    # shellcheck disable=SC2086
    kill -9 $pids 2>/dev/null || true
    ;;
  freeze-standby | thaw-standby)
    # The standby stops answering, as one whose link was cut does, and later goes on: its
    # server and every process it started, by their ids.
    postmaster="$(head -1 "$root/standby/postmaster.pid")"
    signal=STOP
    [ "$action" = thaw-standby ] && signal=CONT
    # shellcheck disable=SC2046
    kill -s "$signal" "$postmaster" $(pgrep -P "$postmaster" | tr '\n' ' ')
    ;;
  stop-standby)
    # The standby's machine goes down; it comes back with start-standby and catches up.
    "${as[@]}" "$bindir/pg_ctl" -D "$root/standby" -m immediate -w stop >/dev/null
    ;;
  start-standby)
    "${as[@]}" "$bindir/pg_ctl" -D "$root/standby" -l "$root/standby.log" -w -t "$start_wait" \
      -o "-c listen_addresses='' -p 5433 -k $root -c fsync=off" start >/dev/null ||
      { cat "$root/standby.log" >&2; exit 1; }
    ;;
  promote)
    "${as[@]}" "$bindir/pg_ctl" -D "$root/standby" -w -t "$start_wait" promote >/dev/null
    ;;
  stop)
    [ -n "$root" ] || exit 0
    # A standby left stopped by a test that failed goes on first, so that it can be stopped.
    if [ -f "$root/standby/postmaster.pid" ]; then
      postmaster="$(head -1 "$root/standby/postmaster.pid")"
      # shellcheck disable=SC2046
      kill -s CONT "$postmaster" $(pgrep -P "$postmaster" | tr '\n' ' ') 2>/dev/null || true
    fi
    for d in primary standby; do
      [ -f "$root/$d/postmaster.pid" ] &&
        "${as[@]}" "$bindir/pg_ctl" -D "$root/$d" -m immediate -w stop >/dev/null 2>&1 || true
    done
    # What a killed primary left, if anything: only those ids, and only while they are still
    # this pair's processes.
    for pid in $(cat "$state/primary-pids" 2>/dev/null); do
      tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "postgres" && kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$root" "$state/root" "$state/conninfo" "$state/primary-pids"
    ;;
  *)
    echo "usage: $0 start|freeze-standby|thaw-standby|stop-standby|start-standby|kill-primary|promote|stop STATE_DIR" >&2
    exit 2
    ;;
esac
