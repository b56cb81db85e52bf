#!/usr/bin/env bash
# Walks the program with the keyboard only, under the Orca screen reader, and prints what Orca
# spoke after each key, heard again on any machine with Orca: a blind cashier's sale at the till
# (`till`), or a blind owner's day in the back office (`owner`: products, customers, reports,
# staff accounts, a backup), or three tills on a server whose standby goes down and comes back
# (`standby`: ORCA_WALK_PAIR names the state folder of tests/standby_pair.sh, whose primary the
# tills use, and whose standby the walk leaves stopped; ORCA_WALK_SHOTS, if set, a folder for a
# screenshot at each stage).
#
#   tools/orca_walk.sh [PROGRAM [till|owner|standby]]  (default: build/dev/bin/karvel_pro till)
#
# Needs xvfb, openbox, orca, speech-dispatcher, xdotool, dbus-run-session and python3 with
# sqlite3. Everything runs in a private home with its own display, session bus, speech server
# (whose output module writes the text to a file: no sound card needed) and Orca settings;
# every process the walk starts is recorded and ended by its id, never by name, so a screen
# reader or a copy of the program that someone else runs is left alone. The whole walk runs
# under tools/run_reaped.py, which keeps whatever it starts in reach (a daemon too) and ends by
# its id anything still running after it, on every path: a stall, a failed step, a timeout
# (ORCA_WALK_TIMEOUT seconds, none by default) or a signal. Touches no shop of yours.
# Output: "> step" lines, each followed by the utterances it caused, one per line.
# Exit status: 0 walked, 2 a piece is missing, 3 a step stalled (the line says which), 4 the
# walk left processes running (ended since; the line names them), 5 no speech output can be
# had here (the line says why), 124 the timeout ended it.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$src/build/dev/bin/karvel_pro}")"
walk="${2:-till}"
case "$walk" in till | owner | standby) ;; *) echo "orca_walk: no walk named $walk" >&2; exit 2 ;; esac
if [ "$walk" = standby ] && ! [ -s "${ORCA_WALK_PAIR:-}/conninfo" ]; then
  echo "orca_walk: the standby walk needs ORCA_WALK_PAIR, a running tests/standby_pair.sh" >&2
  exit 2
fi

if [ -z "${ORCA_WALK_INSIDE:-}" ] && [ -z "${ORCA_WALK_REAPED:-}" ]; then
  for tool in Xvfb openbox orca speech-dispatcher xdotool dbus-run-session script python3; do
    command -v "$tool" >/dev/null || { echo "orca_walk: $tool is not installed" >&2; exit 2; }
  done
  [ -x /usr/lib/speech-dispatcher-modules/sd_generic ] ||
    { echo "orca_walk: speech-dispatcher's generic module is not installed" >&2; exit 2; }
  left="$(mktemp)"
  status=0
  ORCA_WALK_REAPED=1 python3 "$src/tools/run_reaped.py" --timeout "${ORCA_WALK_TIMEOUT:-0}" \
    --left "$left" "$0" "$program" "$walk" || status=$?
  if [ -s "$left" ]; then
    echo "orca_walk: the walk left processes running, ended since: $(tr '\n' ' ' <"$left")" >&2
    [ "$status" -eq 0 ] && status=4
  fi
  rm -f "$left"
  [ "$status" -eq 124 ] && echo "orca_walk: the walk did not end within ${ORCA_WALK_TIMEOUT}s" >&2
  exit "$status"
fi

# A signal ends the walk through its EXIT trap, which ends what it started.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

if [ -z "${ORCA_WALK_INSIDE:-}" ]; then
  work="$(mktemp -d)"
  mkdir -m 700 "$work/run"
  xvfb=""
  finish() {
    # Each step may fail (the process is gone already): none may stop the rest under set -e.
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true; fi
    [ -n "${ORCA_WALK_KEEP:-}" ] && cp "$work/orca.log" "$ORCA_WALK_KEEP"
    rm -rf "$work"
  }
  trap finish EXIT
  # The X server picks a display no one uses and says which.
  screen=1280x900x24
  [ "$walk" = standby ] && screen=1920x1200x24  # three windows side by side
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "orca_walk: no speech output here: Xvfb did not start within a minute" >&2; exit 5; }
  status=0
  DISPLAY=":$(cat "$work/display")" ORCA_WALK_INSIDE="$work" HOME="$work" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    XDG_RUNTIME_DIR="$work/run" dbus-run-session -- "$0" "$program" "$walk" || status=$?
  exit $status
fi

work="$ORCA_WALK_INSIDE"
log="$work/orca.log"
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher/modules"
started=()  # process ids (or, for a group, minus its id) this walk ended up starting
finish() {  # the last started first: Orca is gone before the speech server it speaks to
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill -- "${started[i]}" 2>/dev/null || true
    # A process ended by the signal makes wait fail, which must not end this loop.
    wait "${started[i]#-}" 2>/dev/null || true
  done
  return 0
}
trap finish EXIT
give_up() {  # give_up "what stalled"
  echo "orca_walk: $1" >&2
  echo "  (stalled: $1)"
  exit 3
}

# The walk's own speech server: its only voice writes the text to a file, and its sound goes to
# ALSA's null device, which every machine has.
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<EOF
CommunicationMethod "unix_socket"
SocketPath "default"
LogLevel 1
AddModule "text" "sd_generic" "text.conf"
DefaultModule text
LanguageDefaultModule "en" "text"
DefaultLanguage "en"
AudioOutputMethod "alsa"
AudioALSADevice "null"
DisableAutoSpawn
EOF
cat >"$XDG_CONFIG_HOME/speech-dispatcher/modules/text.conf" <<EOF
GenericExecuteSynth "echo \\'\$DATA\\' >> $work/spoken.txt"
AddVoice "en" "MALE1" "en"
EOF
speech-dispatcher -s -t 0 -C "$XDG_CONFIG_HOME/speech-dispatcher" -L "$work" >/dev/null 2>&1 &
started+=($!)
for _ in $(seq 600); do [ -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ] && break; sleep 0.1; done
if ! [ -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ]; then
  echo "orca_walk: no speech output here: the speech server did not start within a minute" \
    "($(tail -n 1 "$work/speech-dispatcher.log" 2>/dev/null || echo "it logged nothing"))" >&2
  exit 5
fi

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
started+=($!)
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
started+=($!)
gsettings set org.gnome.desktop.interface toolkit-accessibility true 2>/dev/null || true
# Orca writes its debug log to a terminal, which Python flushes line by line, and script(1)
# copies each line into the log at once: the log is up to date when a key's speech is read.
# Both run in a process group of their own, ended as one.
setsid script -qfc "orca --replace --debug-file=/dev/stdout" "$log" >/dev/null 2>&1 &
started+=(-$!)
for _ in $(seq 600); do grep -q "Screen reader on" "$log" 2>/dev/null && break; sleep 0.1; done
grep -q "Screen reader on" "$log" 2>/dev/null || give_up "Orca did not start within a minute"

# Runs the program in this folder; waits for the window named $1.
run_program() {
  "$program" >>"$work/program.log" 2>&1 &
  program_pid=$!
  started+=("$program_pid")
  xdotool search --sync --name "$1" >/dev/null 2>&1 &
  local searching=$!
  for _ in $(seq 150); do kill -0 "$searching" 2>/dev/null || break; sleep 0.1; done
  kill "$searching" 2>/dev/null && give_up "the window '$1' did not open within 15 seconds"
  return 0
}

# A shop with two products, two sales and a Seller account, made by the program's own first
# start.
cd "$work"
if [ "$walk" = standby ]; then
  KARVEL_DATABASE="$(cat "$ORCA_WALK_PAIR/conninfo")"
  export KARVEL_DATABASE KARVEL_INITIAL_ADMIN_PASSWORD=till2024
else
KARVEL_INITIAL_ADMIN_PASSWORD=till2024 run_program "Karvel Login"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
python3 - <<'EOF'
import sqlite3
db = sqlite3.connect("karvel_pro.db")
db.execute("INSERT INTO users (username, password, role) "
           "SELECT 'till', password, 'Seller' FROM users WHERE username = 'admin'")
db.executemany("INSERT INTO products (name, price, stock, category) VALUES (?, ?, ?, ?)",
               [("Green Tea", 2.5, 40, "Drinks"), ("Rye Bread", 3.2, 12, "Bakery")])
db.executemany("INSERT INTO sales (product_id, qty, total_price, date) VALUES (?, ?, ?, ?)",
               [(1, 2, 5.0, "2024-01-05 10:00"), (2, 1, 3.2, "2024-01-06 11:00")])
db.commit()
EOF
run_program "Karvel Login"
fi

seen=0
silent=0
speech() {  # the utterances logged since the last call, once Orca has gone quiet (at most 10 s)
  local size=-1 quiet=0 waited=0
  sleep 0.4
  while [ $quiet -lt 4 ] && [ $waited -lt 50 ]; do
    local now
    now=$(stat -c %s "$log")
    if [ "$now" = "$size" ]; then quiet=$((quiet + 1)); else quiet=0; size=$now; fi
    sleep 0.2
    waited=$((waited + 1))
  done
  local lines count
  lines=$(grep -a "SPEECH OUTPUT" "$log" | sed -E "s/^.*SPEECH OUTPUT: '(.*)' ?\[?\{.*$/\1/")
  count=$(echo "$lines" | grep -c . || true)
  heard=$(echo "$lines" | tail -n +$((seen + 1)) | grep -v -E '^(tab|left shift|space|down|up|return) ?$' || true)
  if [ "$count" = "$seen" ]; then silent=$((silent + 1)); else silent=0; fi
  seen=$count
  [ -n "$heard" ] && echo "$heard" | sed 's/^/  /'
  return 0
}
step() {  # step "what" xdotool-arguments...
  echo "> $1"
  local what="$1"
  shift
  kill -0 "$program_pid" 2>/dev/null || give_up "the program ended before '$what'"
  xdotool "$@"
  speech
  # Every key of the walk makes Orca say something: four silent ones in a row are a stall.
  [ $silent -ge 4 ] && give_up "Orca said nothing after '$what' and the three keys before it"
  return 0
}
keys() { for k in "$@"; do step "$k" key "$k"; done; }
typed() { step "type $1" type --delay 150 "$1"; }
tab_to() {  # Tab until Orca names something matching $1 (tab_back_to: Shift+Tab)
  for _ in $(seq 25); do
    step Tab key Tab
    echo "$heard" | grep -q -- "$1" && return 0
  done
  echo "  (never reached $1)"
}
tab_back_to() {
  for _ in $(seq 25); do
    step Shift+Tab key Shift+Tab
    echo "$heard" | grep -q -- "$1" && return 0
  done
  echo "  (never reached $1)"
}

shot() {  # the whole screen, as $ORCA_WALK_SHOTS/$1.xwd
  [ -n "${ORCA_WALK_SHOTS:-}" ] && xwd -root -silent >"$ORCA_WALK_SHOTS/$1.xwd"
  return 0
}
until_heard() {  # waits up to 30 s for Orca to say something matching $1, $2 times (once)
  local all=""
  for _ in $(seq 30); do
    speech
    all+="$heard"$'\n'
    [ "$(echo "$all" | grep -c -- "$1")" -ge "${2:-1}" ] && return 0
    sleep 0.5
  done
  echo "  (heard $1 only $(echo "$all" | grep -c -- "$1") times)"
}

if [ "$walk" = standby ]; then
  # Each till opens focused and is logged in; then the three are laid out side by side.
  for n in 1 2 3; do
    run_program "Karvel Login"
    speech >/dev/null
    echo "> (till $n: the login window opens)"
    typed admin
    keys Tab
    typed till2024
    keys Tab space
    xdotool search --sync --all --pid "$program_pid" --name "Karvel Pro" \
      windowsize %@ 940 560 windowmove %@ $(((n - 1) % 2 * 960)) $(((n - 1) / 2 * 600))
  done
  sleep 1
  shot tills-standby-confirming
  echo "> (the standby server stops)"
  (cd / && "$src/tests/standby_pair.sh" stop-standby "$ORCA_WALK_PAIR")
  until_heard "not confirming" 3  # each till says it
  sleep 2
  shot tills-standby-silent
  echo "> (the standby server starts again)"
  (cd / && "$src/tests/standby_pair.sh" start-standby "$ORCA_WALK_PAIR")
  until_heard "confirming again" 3
  sleep 2
  shot tills-standby-back
  # The standby server this walk started is its own to end: the pair is left without it.
  (cd / && "$src/tests/standby_pair.sh" stop-standby "$ORCA_WALK_PAIR")
  exit 0
fi

speech >/dev/null
echo "> (the login window opens)"
if [ "$walk" = owner ]; then
  typed admin
  keys Tab
  typed till2024
  keys Tab space
  # Products: add one, find it, choose a row, update, restock and delete.
  tab_to "Inventory push"
  keys space
  tab_back_to "Name text"
  typed "Tea Box"
  keys Tab
  typed 3.5
  keys Tab
  typed 10
  tab_to "Add push"
  keys space
  tab_back_to "Search Name or Category"
  typed tea
  keys Tab space
  tab_back_to "table with"
  keys space
  tab_back_to "Update push"
  keys space
  tab_to "table with"
  keys space
  tab_back_to "Stock/Qty text"
  typed 5
  tab_to "Restock push"
  keys space
  tab_to "table with"
  keys Down
  tab_back_to "Delete push"
  keys space space
  # Customers: one added, then the same phone number again.
  tab_to "Customer Directory push"
  keys space
  tab_back_to "Full Name text"
  typed Ana
  keys Tab
  typed 555-0101
  tab_to "Add push"
  keys space
  tab_back_to "Full Name text"
  typed Ben
  keys Tab
  typed 555-0101
  tab_to "Add push"
  keys space
  # Reports: loaded, filtered with a date the filter cannot read, exported empty.
  tab_to "Business Tools push"
  keys space
  tab_back_to "Export Excel push"
  keys space
  tab_back_to "Sold Products push"
  keys space
  tab_back_to "From (YYYY-MM-DD)"
  typed 05/01/2024
  tab_to "Filter Sold Products push"
  keys space
  tab_to "Category Summary push"
  keys space
  # Staff: an account added and deleted.
  tab_to "Staff Management push"
  keys space
  tab_back_to "Username text"
  typed sam
  keys Tab
  typed pw2024
  tab_to "Add push"
  keys space
  tab_to "table with"
  keys Down Down
  tab_back_to "Delete push"
  keys space space
  # The shop backed up, through the save dialog.
  tab_to "Settings / Banner push"
  keys space
  tab_to "Backup Database push"
  keys space
  typed shop-backup
  keys Return space
  tab_to "Dashboard push"
  keys space
  exit 0
fi
typed till
keys Tab
typed till2024
keys Tab space
tab_to "POS (Billing)"
keys space
tab_to "ID text"
typed 1
keys Tab
typed 2
keys Tab space
keys Shift+Tab Shift+Tab
typed 2
keys Tab
typed 1
keys Tab space
keys Shift+Tab Shift+Tab
typed 99
keys Tab Tab space
keys Tab space
keys Shift+Tab Shift+Tab Shift+Tab
typed 2
keys Tab Tab space
tab_to "COMPLETE CHECKOUT"
keys space space
tab_to "Inventory push"
keys space
tab_to "Category editable combo box"
keys alt+Down Escape
tab_to "table with"
keys Down
