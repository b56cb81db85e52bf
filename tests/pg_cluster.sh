# What the throwaway PostgreSQL clusters of the tests share; sourced by test_server.sh and
# standby_pair.sh. Sets bindir (the server's programs), as (the command prefix that runs them:
# the server refuses to run as root, so as root it runs as the postgres account) and user (the
# account the clusters trust).

# The system's own folders, which an ordinary account's PATH may lack (runuser is in /usr/sbin).
PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin"

# A minute for a cluster to start or stop, so that a loaded machine does not fail the wait.
start_wait=60

bindir=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && bindir="$d"; done
if [ -z "$bindir" ]; then
  echo "no PostgreSQL server found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

as=()
user="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  as=(runuser -u postgres --)
  user=postgres
fi

# Makes a new temporary folder named after $1 that the server's account owns; prints it.
new_cluster_root() {
  local root
  root="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$root"
  echo "$root"
}

# The clusters are made as a shop's server often is: a UTF-8 locale whose rules differ from
# byte order, with the server's messages in another language (German, where the machine has
# the locale; scripts/install-deps.sh makes it). KARVEL_TEST_LOCALE=C makes a C-locale one.
cluster_locale="${KARVEL_TEST_LOCALE:-de_DE.UTF-8}"
if [ "$cluster_locale" != C ] && ! locale -a 2>/dev/null | grep -qix "${cluster_locale/UTF-8/utf8}"; then
  echo "pg_cluster.sh: no locale $cluster_locale on this machine; the cluster uses C" >&2
  cluster_locale=C
fi

# Creates a cluster in $1 (UTF-8, local connections trusted), logging to $2.
init_cluster() {
  "${as[@]}" "$bindir/initdb" -D "$1" -U "$user" -A trust -E UTF8 --locale="$cluster_locale" \
    --lc-messages="$cluster_locale" --no-sync >"$2" 2>&1 || { cat "$2" >&2; exit 1; }
}
