#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and makes the Debian package
# build/package/karvel-pro_<version>_<arch>.deb.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$src"
scripts/install-deps.sh
cmake --preset package
cmake --build --preset package
(cd build/package && cpack -G DEB)
ls "$src"/build/package/karvel-pro_*.deb
