#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (offscreen, no display needed): once in
# the debug build and once under AddressSanitizer, LeakSanitizer and UBSan, so a memory error,
# a leak or undefined behaviour fails the run. Both builds compile each target as a few large
# files (the `check` and `asan` presets); the daily `dev` build keeps one file per source.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$src"
scripts/install-deps.sh
for preset in check asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
