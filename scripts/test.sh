#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen, no display needed): once in
# the debug build and once under AddressSanitizer, LeakSanitizer and UBSan, so a memory error,
# a leak or undefined behaviour fails the run. Both builds compile each target as a few large
# files (the `check` and `asan` presets); the daily `dev` build keeps one file per source.
# Run as root, the debug build's tests run once more as an ordinary account (karvel-tests,
# made when missing), as a shop's user runs them; the owner's walk under Orca, which takes
# minutes and runs the same program the till's walk runs for that account too, only once.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$src"
scripts/install-deps.sh
for preset in check asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
  if [ "$preset" = check ] && [ "$(id -u)" -eq 0 ]; then
    account=karvel-tests
    id "$account" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$account"
    if runuser -u "$account" -- test -r "$src/CMakePresets.json"; then
      home="$(getent passwd "$account" | cut -d: -f6)"
      chown -R "$account" build/check
      status=0
      runuser -u "$account" -- env HOME="$home" USER="$account" LOGNAME="$account" \
        ctest --preset check -E '^OrcaOwnerWalk$' || status=$?
      chown -R 0:0 build/check
      [ "$status" -eq 0 ] || exit "$status"
    else
      echo "test.sh: $src cannot be read by an ordinary account; its run is left out" >&2
    fi
  fi
done
