#!/usr/bin/env bash
# Sells at the till with the keyboard only, under the Orca screen reader, and prints what Orca
# spoke after each key: a blind cashier's walk, heard again on any machine with Orca.
#
#   tools/orca_walk.sh [PROGRAM]     (default: build/dev/bin/karvel_pro)
#
# Needs xvfb, openbox, orca, xdotool, dbus-run-session and python3 with sqlite3 (the install
# script brings them). Runs on its own display and session bus; touches no shop of yours.
# Output: "> step" lines, each followed by the utterances it caused, one per line.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$src/build/dev/bin/karvel_pro}")"

if [ -z "${ORCA_WALK_INSIDE:-}" ]; then
  for tool in Xvfb openbox orca xdotool dbus-run-session script; do
    command -v "$tool" >/dev/null || { echo "orca_walk: $tool is not installed" >&2; exit 2; }
  done
  work="$(mktemp -d)"
  trap 'kill $xvfb 2>/dev/null; [ -n "${ORCA_WALK_KEEP:-}" ] && cp "$work/orca.log" "$ORCA_WALK_KEEP"; rm -rf "$work"' EXIT
  display=":$((90 + RANDOM % 400))"
  Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  DISPLAY="$display" ORCA_WALK_INSIDE="$work" HOME="$work" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" \
    dbus-run-session -- "$0" "$program" 2>/dev/null
  exit $?
fi

work="$ORCA_WALK_INSIDE"
log="$work/orca.log"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
gsettings set org.gnome.desktop.interface toolkit-accessibility true 2>/dev/null || true
# Orca writes its debug log to a terminal, which Python flushes line by line, and script(1)
# copies each line into the log at once: the log is up to date when a key's speech is read.
script -qfc "orca --replace --debug-file=/dev/stdout" "$log" >/dev/null 2>&1 &
for _ in $(seq 100); do grep -q "Screen reader on" "$log" 2>/dev/null && break; sleep 0.1; done

# A shop with two products and a Seller account, made by the program's own first start.
cd "$work"
KARVEL_INITIAL_ADMIN_PASSWORD=till2024 timeout 5 "$program" >/dev/null 2>&1 &
for _ in $(seq 50); do [ -s karvel_pro.db ] && break; sleep 0.1; done
sleep 1
pkill -f "^$program" || true
sleep 0.5
python3 - <<'EOF'
import sqlite3
db = sqlite3.connect("karvel_pro.db")
db.execute("INSERT INTO users (username, password, role) "
           "SELECT 'till', password, 'Seller' FROM users WHERE username = 'admin'")
db.executemany("INSERT INTO products (name, price, stock, category) VALUES (?, ?, ?, ?)",
               [("Green Tea", 2.5, 40, "Drinks"), ("Rye Bread", 3.2, 12, "Bakery")])
db.commit()
EOF
"$program" >"$work/program.log" 2>&1 &

seen=0
speech() {  # the utterances logged since the last call, once Orca has gone quiet
  local size=-1 quiet=0
  sleep 0.4
  while [ $quiet -lt 4 ]; do
    local now
    now=$(stat -c %s "$log")
    if [ "$now" = "$size" ]; then quiet=$((quiet + 1)); else quiet=0; size=$now; fi
    sleep 0.2
  done
  local lines
  lines=$(grep -a "SPEECH OUTPUT" "$log" | sed -E "s/^.*SPEECH OUTPUT: '(.*)' ?\[?\{.*$/\1/")
  heard=$(echo "$lines" | tail -n +$((seen + 1)) | grep -v -E '^(tab|left shift|space|down|up|return) ?$' || true)
  seen=$(echo "$lines" | wc -l)
  [ -n "$heard" ] && echo "$heard" | sed 's/^/  /'
  return 0
}
step() {  # step "what" xdotool-arguments...
  echo "> $1"
  shift
  xdotool "$@"
  speech
}
keys() { for k in "$@"; do step "$k" key "$k"; done; }
typed() { step "type $1" type --delay 150 "$1"; }
tab_to() {  # Tab until Orca names something matching $1
  for _ in $(seq 25); do
    step Tab key Tab
    echo "$heard" | grep -q -- "$1" && return 0
  done
  echo "  (never reached $1)"
}

sleep 3
speech >/dev/null
echo "> (the login window opens)"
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
pkill -f "^$program" || true
pkill orca || true
