#!/usr/bin/env bash
# A fresh install to a scratch prefix: the menu entry and metadata validate, the icons are there in every
# size, and the installed game runs from another directory on its installed content. Then the .deb.
# Usage: install_check.sh BUILD_DIR APP_ID
set -euo pipefail
build=$(cd "$1" && pwd)
id=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/oxbrine-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() { echo "install_check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/oxbrine" ] || fail "no bin/oxbrine"
[ -f "$prefix/share/oxbrine/config/static_data.json" ] || fail "no content in share/oxbrine"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "AppStream metadata does not validate"
for size in 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$icon" ] || fail "no ${size}px icon"
  # The PNG header's width and height, big-endian at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}px icon is ${w}x${h}"
done

# From elsewhere, with the build and source trees out of the way of its default.
mkdir -p "$scratch/elsewhere"
cd "$scratch/elsewhere"
"$prefix/bin/oxbrine" --help | grep -q -- "$prefix/share/oxbrine" || fail "--help does not name the installed content"
summary=$("$prefix/bin/oxbrine" --headless --frames 120 --seed 3 --summary --data-dir "$scratch/data" 2>/dev/null)
echo "$summary" | grep -q '"state":"Before"' || fail "the installed game did not start: $summary"
echo "$summary" | grep -q '"cubes":[1-9]' || fail "the installed game has an empty field: $summary"
# The network module is installed where the game looks for it: a URL's fetch gets as far as the network
# (nothing listens on port 1).
"$prefix/bin/oxbrine" --headless --frames 30 --remote-settings http://127.0.0.1:1/ --data-dir "$scratch/data-net" \
  >/dev/null 2>&1 || fail "the installed game failed with a remote-settings URL"
grep -q "(Connection)" "$scratch/data-net/oxbrine.log" ||
  fail "the installed game did not fetch the URL: $(grep 'remote settings' "$scratch/data-net/oxbrine.log")"
# --assets still wins: a copy with a broken level list stops start-up and names it.
cp -r "$prefix/share/oxbrine" "$scratch/content"
echo '{' > "$scratch/content/config/levels.json"
if "$prefix/bin/oxbrine" --headless --frames 5 --assets "$scratch/content" --data-dir "$scratch/data2" 2>"$scratch/err"; then
  fail "--assets with broken content started"
fi
grep -q "levels.json" "$scratch/err" || fail "--assets was not used: $(cat "$scratch/err")"

# The package: built by CPack, its dependencies from the libraries the binary links.
(cd "$build" && cpack -G DEB -B "$scratch/deb" >"$scratch/cpack.log" 2>&1) || fail "cpack failed: $(tail -5 "$scratch/cpack.log")"
deb=$(ls "$scratch"/deb/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libsdl2 libopenal libsqlite3 fonts-dejavu-core; do
  echo "$depends" | grep -q "$dep" || fail "the package does not depend on $dep: $depends"
done
contents=$(dpkg-deb -c "$deb")
grep -q "usr/share/applications/$id.desktop" <<<"$contents" || fail "the package lacks the menu entry"
grep -q "usr/bin/oxbrine" <<<"$contents" || fail "the package lacks the binary"
echo "install_check: ok ($(basename "$deb"))"
