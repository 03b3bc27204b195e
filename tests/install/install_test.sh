#!/usr/bin/env bash
# Installs the build folder given into scratch folders, as `cmake --install` does for a user:
# with --prefix, and with DESTDIR under /usr. Everything lands under the prefix; the navigor
# component holds exactly the two programs, their man pages and the README; no install rule is
# left without a component; the installed programs run and their man pages render cleanly.
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "install test: $*" >&2
  exit 1
}

# The files under a folder, relative to it, one a line, sorted.
files_under() {
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort)
}

expected_navigor="bin/navigor
bin/zentarium-sim
share/doc/navigor/README.md
share/man/man1/navigor.1.gz
share/man/man6/zentarium-sim.6.gz"

# The navigor component, staged for a package: DESTDIR, prefix /usr.
DESTDIR="$scratch/staged" cmake --install "$build" --prefix /usr --component navigor >/dev/null
[ "$(cd "$scratch/staged" && ls -A)" = "usr" ] || fail "DESTDIR install wrote outside /usr"
got=$(files_under "$scratch/staged/usr")
[ "$got" = "$expected_navigor" ] ||
  fail "component navigor installs"$'\n'"$got"$'\n'"instead of"$'\n'"$expected_navigor"

# The navigor-map component: its program and its man page, nothing of navigor's.
DESTDIR="$scratch/map" cmake --install "$build" --prefix /usr --component navigor-map >/dev/null
got=$(files_under "$scratch/map/usr")
[ "$got" = $'bin/navigor-map\nshare/man/man1/navigor-map.1.gz' ] ||
  fail "component navigor-map installs"$'\n'"$got"

# Everything, with DESTDIR: nothing outside the prefix.
DESTDIR="$scratch/all" cmake --install "$build" --prefix /usr >/dev/null
[ "$(cd "$scratch/all" && ls -A)" = "usr" ] || fail "a full DESTDIR install wrote outside /usr"

# An install rule without COMPONENT lands in "Unspecified", which no package takes.
mkdir "$scratch/unspecified"
cmake --install "$build" --prefix "$scratch/unspecified" --component Unspecified >/dev/null
[ -z "$(files_under "$scratch/unspecified")" ] ||
  fail "install rules without a COMPONENT: $(files_under "$scratch/unspecified" | tr '\n' ' ')"

# Everything, with --prefix, as a user installs into a folder of their own.
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in $expected_navigor bin/navigor-map share/man/man1/navigor-map.1.gz; do
  [ -e "$prefix/$f" ] || fail "--prefix install lacks $f"
done

# The installed programs run: navigor to its usage text (status 1), zentarium-sim to its help.
status=0
usage=$(cd "$scratch" && "$prefix/bin/navigor" bogus) || status=$?
[ "$status" -eq 1 ] || fail "installed navigor bogus ended with status $status, not 1"
[ "$(echo "$usage" | head -n 1)" = "Use: navigor [com port] [baudnum] [7bit / 8bit] [odd / even]" ] ||
  fail "installed navigor printed"$'\n'"$usage"
"$prefix/bin/zentarium-sim" --help | grep -q '^usage: zentarium-sim' ||
  fail "installed zentarium-sim --help printed no usage"

"$source_dir/scripts/check-man-pages" "$prefix/share/man/man1/navigor.1.gz" \
  "$prefix/share/man/man6/zentarium-sim.6.gz"
