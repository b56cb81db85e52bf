#!/usr/bin/env bash
# A keyboard-only walk under Orca (tools/orca_walk.sh): the till's (`till`, the default) or the
# back office's (`owner`), checked for what a blind cashier or owner must hear, and that it
# leaves nothing running. Skipped (77) where Orca or its desktop pieces are not installed, or
# where no speech output can be had (the line says why).
set -uo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$1"
walk="${2:-till}"
for tool in orca speech-dispatcher Xvfb openbox xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -x /usr/lib/speech-dispatcher-modules/sd_generic ] ||
  { echo "skipped: speech-dispatcher's generic module is not installed"; exit 77; }
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
# Within CTest's limit (300 s for the till's walk, 600 s for the owner's), so that the walk ends
# what it started itself rather than being killed with it.
timeout=270
[ "$walk" = owner ] && timeout=560
ORCA_WALK_TIMEOUT=$timeout "$src/tools/orca_walk.sh" "$program" "$walk" >"$out" 2>&1
walked=$?
cat "$out"
if [ "$walked" -eq 5 ]; then
  echo "skipped: $(grep -m1 "no speech output here" "$out" | sed 's/^orca_walk: //')"
  exit 77
fi
failed=0
if [ "$walked" -ne 0 ]; then
  # 4: the walk left processes of its own running (ended since, and named above).
  echo "FAILED: the walk ended with status $walked"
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
if [ "$walk" = till ]; then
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
else
  for secret in till2024 pw2024; do
    if awk -v typed="> type $secret" '$0 == typed { inside = 1; next } /^> / { inside = 0 }
        inside && $1 != "*"' "$out" | grep -q .; then
      echo "FAILED: a character of the password $secret was spoken"
      failed=1
    fi
  done
  expect "space" "notification Inventory Management."
  expect "space" "notification Added Tea Box."
  expect "space" "notification 2 products listed."
  expect "Tab" "notification Not selected: Space selects this row."
  expect "space" "notification Updated Green Tea."
  expect "space" "notification Restocked Green Tea: 45 in stock."
  expect "space" "Delete this product?"
  expect "space" "Tea Box, ID 3."
  expect "space" "notification Deleted Tea Box."
  expect "space" "notification Added customer Ana."
  expect "space" "notification Not added: the phone number 555-0101 is already in the directory."
  expect "space" "notification Nothing to export."
  expect "space" "notification 2 sales listed."
  expect "space" "notification The dates must be written YYYY-MM-DD."
  expect "space" "notification 2 categories listed."
  expect "space" "notification Added account sam."
  expect "space" "Delete this user?"
  expect "space" "sam, ID 3."
  expect "space" "notification Deleted account sam."
  expect "Return" "Database backed up successfully to:"
  if ! grep -q "^  Save Database Backup As" "$out"; then
    echo "FAILED: the backup's save dialog was not heard by its title"
    failed=1
  fi
  expect "space" "notification Dashboard. Inventory 57 Units. Revenue \$8.20. Low Stock 0 Items."
fi
# Only the two windows are windows.
if grep -E " frame\.?$" "$out" | grep -v -E "^  (Karvel Login|Karvel Pro - (Seller|Admin) Session) frame\.$"; then
  echo "FAILED: something other than a window was said to be a frame"
  failed=1
fi
exit $failed
