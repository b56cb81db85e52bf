#!/usr/bin/env bash
# The till's keyboard-only walk under Orca (tools/orca_walk.sh), checked for what a blind
# cashier must hear, and that it leaves nothing running. Skipped (77) where Orca or its desktop
# pieces are not installed.
set -uo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$1"
for tool in orca speech-dispatcher Xvfb openbox xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -x /usr/lib/speech-dispatcher-modules/sd_generic ] ||
  { echo "skipped: speech-dispatcher's generic module is not installed"; exit 77; }
# What runs before the walk (someone else's screen reader, say), to tell the walk's own apart.
running() {  # live ones only: an ended process its parent has not reaped yet runs nothing
  ps -eo pid=,stat=,comm= |
    awk '$2 !~ /^Z/ && $3 ~ /^(orca|speech-dispatch|Xvfb|openbox|sd_generic|at-spi-bus-laun)$/ { print $1 }' |
    sort
}
before="$(running)"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$src/tools/orca_walk.sh" "$program" >"$out" 2>&1
walked=$?
cat "$out"
failed=0
if [ "$walked" -ne 0 ]; then
  echo "FAILED: the walk ended with status $walked"
  failed=1
fi
left="$(comm -13 <(echo "$before") <(running))"
if [ -n "$left" ]; then
  echo "FAILED: the walk left processes running: $(echo "$left" | tr '\n' ' ')"
  failed=1
fi
expect() {  # expect "step" "words heard after it"
  if ! awk -v step="> $1" -v heard="$2" '
      $0 == step { inside = 1; next }
      /^> / { inside = 0 }
      inside && index($0, heard) { found = 1 }
      END { exit !found }' "$out"; then
    echo "FAILED: after '$1' Orca did not say '$2'"
    failed=1
  fi
}
# The password is heard as stars only.
if awk '/^> type till2024/ { inside = 1; next } /^> / { inside = 0 } inside && $1 != "*"' "$out" |
  grep -q .; then
  echo "FAILED: a character of the password was spoken"
  failed=1
fi
expect "space" "notification Point of sale."
expect "space" "notification Added Green Tea, quantity 2, line total 5.00. Total: \$5.00."
expect "space" "notification Added Rye Bread, quantity 1, line total 3.20. Total: \$8.20."
expect "space" "notification Not added: no product on sale has this ID."
expect "space" "notification Removed Rye Bread, quantity 1, line total 3.20. Total: \$5.00."
expect "space" "Sale Recorded."
expect "space" "notification Inventory Management."
expect "Tab" "Green Tea."
expect "Down" "Rye Bread."
# Only the two windows are windows.
if grep -E " frame\.?$" "$out" | grep -v -E "^  (Karvel Login|Karvel Pro - Seller Session) frame\.$"; then
  echo "FAILED: something other than a window was said to be a frame"
  failed=1
fi
exit $failed
