#!/usr/bin/env bash
# The Debian package made from this build: its dependencies and files, and that the installed
# program, started as the menu starts it in an empty folder, makes and seeds its database and
# ends cleanly when asked to close. Usage: package_smoke.sh <build folder>
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target package_docs menu_icons >/dev/null
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null
deb="$(ls "$work"/pkg/karvel-pro_*.deb)"
info="$(dpkg-deb -I "$deb")"
for needed in libqt6widgets6 libsqlite3-0 libpq5 libxlsxwriter libhpdf libzint fonts-symbola fonts-dejavu-core; do
  grep -q "Depends:.*$needed" <<<"$info" || { echo "missing dependency: $needed"; exit 1; }
done

dpkg-deb -x "$deb" "$work/root"
prefix="$(dirname "$(dirname "$(find "$work/root" -path '*/bin/karvel_pro' | head -n 1)")")"
for file in bin/karvel_pro bin/karvel-pro-menu bin/karvel-pro-import share/karvel_pro/app_icon.ico \
            share/applications/karvel-pro.desktop \
            share/icons/hicolor/48x48/apps/karvel-pro.png \
            share/icons/hicolor/256x256/apps/karvel-pro.png \
            share/doc/karvel-pro/copyright share/doc/karvel-pro/changelog.gz \
            share/doc/karvel-pro/README \
            share/man/man1/karvel_pro.1.gz \
            bin/karvel-pro-backup bin/karvel-pro-restore share/man/man1/karvel-pro-backup.1.gz \
            share/man/man1/karvel-pro-restore.1.gz share/man/man1/karvel-pro-import.1.gz \
            bin/karvel-pro-labels share/man/man1/karvel-pro-labels.1.gz \
            bin/karvel-pro-barcodes share/man/man1/karvel-pro-barcodes.1.gz \
            lib/systemd/user/karvel-pro-backup.service lib/systemd/user/karvel-pro-backup.timer; do
  [ -e "$prefix/$file" ] || { echo "missing from the package: $file"; exit 1; }
done
grep -q '^Exec=karvel-pro-menu$' "$prefix/share/applications/karvel-pro.desktop"
# A user who installed the package can find the first password and how to replace it.
zcat "$prefix/share/man/man1/karvel_pro.1.gz" >"$work/manual.txt"
for doc in "$prefix/share/doc/karvel-pro/README" "$work/manual.txt"; do
  for said in admin mango417 KARVEL_INITIAL_ADMIN_PASSWORD "Staff Management"; do
    grep -q "$said" "$doc" || { echo "the first start is not explained: $said"; exit 1; }
  done
done

# The daily backup's units as systemd reads them (a warning counts), the command taken from
# where the package put it.
installed="${prefix#"$work/root"}"
grep -qx "ExecStart=$installed/bin/karvel-pro-backup" "$prefix/lib/systemd/user/karvel-pro-backup.service"
if command -v systemd-analyze >/dev/null; then
  mkdir -p "$work/units" "$work/runtime"
  chmod 700 "$work/runtime"
  sed "s|^ExecStart=$installed|ExecStart=$prefix|" "$prefix/lib/systemd/user/karvel-pro-backup.service" \
    >"$work/units/karvel-pro-backup.service"
  cp "$prefix/lib/systemd/user/karvel-pro-backup.timer" "$work/units/"
  said="$(XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user --man=no \
          "$work/units/karvel-pro-backup.service" "$work/units/karvel-pro-backup.timer" 2>&1)" ||
    { echo "$said"; exit 1; }
  [ -z "$said" ] || { echo "$said"; exit 1; }
fi

export KARVEL_PRO_HOME="$work/home/KarvelPro" QT_QPA_PLATFORM=offscreen
"$prefix/bin/karvel-pro-menu" >"$work/out.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  if [ -s "$KARVEL_PRO_HOME/karvel_pro.db" ] &&
     grep -aq "Professional Karvel" "$KARVEL_PRO_HOME/karvel_pro.db"; then
    break
  fi
  sleep 0.1
done
grep -aq "Professional Karvel" "$KARVEL_PRO_HOME/karvel_pro.db" || { echo "no seeded database"; exit 1; }
# The program takes TERM from its start on and acts on it once its window runs: no wait.
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; cat "$work/out.log"; exit 1; }
# The scheduled backup, run from anywhere, finds the menu's shop.
backup="$(cd / && "$prefix/bin/karvel-pro-backup")"
case "$backup" in "$KARVEL_PRO_HOME"/backups/karvel_pro-*.db) ;; *) echo "backup at $backup"; exit 1 ;; esac
grep -aq "Professional Karvel" "$backup" || { echo "the backup holds no shop"; exit 1; }
# The labels command runs from the package, finds the menu's shop and reads it: a new shop
# has no products to label.
labels="$(cd / && "$prefix/bin/karvel-pro-labels" --all -o "$work/labels.pdf" 2>&1)" && status=0 || status=$?
[ "$status" -eq 1 ] && [ "$labels" = "karvel-pro-labels: no product to print" ] ||
  { echo "labels: status $status: $labels"; exit 1; }
echo "package ok: $(basename "$deb")"
