#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in the current working directory
# (its database karvel_pro.db lives there).
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$src/scripts/install-deps.sh"
(
  cd "$src"
  cmake --preset release -DKARVEL_BUILD_TESTS=OFF -DKARVEL_BUILD_BENCH=OFF >/dev/null
  cmake --build --preset release --target karvel_pro
)
exec "$src/build/release/bin/karvel_pro" "$@"
