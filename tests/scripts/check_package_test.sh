#!/usr/bin/env bash
# scripts/check-package on packages that have lost what makes them one a
# distribution takes: the package cpack makes from a build without the
# distribution's flags, and a good package unpacked, given back the faults
# of the first package named adj, and packed again. Each fault must be
# named. (scripts/test-all runs it after check-package has passed the good
# package.)
#   check_package_test.sh GOOD.deb BUILD_DIR
# BUILD_DIR: a configured and built tree whose flags are the project's own
# (the Release build of the tests).
set -uo pipefail
export LC_ALL=C
good="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
build="$2"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
. "$(dirname "$0")/assert.sh"

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

# check DEB: check-package on DEB; sets out (both streams) and status.
check() {
  out="$("$source_dir/scripts/check-package" "$1" 2>&1)"
  status=$?
}

# The package of a build with the project's own flags (-O3, no
# hardening).
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$dir/plain" >/dev/null 2>&1 \
  || { echo "cpack failed in $build" >&2; exit 1; }
check "$(ls "$dir"/plain/*.deb)"
assert_eq "without the build flags: fails" 1 "$status"
assert_contains "without the build flags: every check ran" "$out" "check-package: [0-9]+ failed check\(s\) on "
for fault in "lintian: the programs are not built with the distribution's build flags" \
  "kq5adj does not bind at start" "p4nadj does not bind at start" "monsim does not bind at start" \
  "kq5adj calls no fortified function" "p4nadj calls no fortified function" "monsim calls no fortified function"; do
  assert_contains "without the build flags: $fault" "$out" "check-package: $fault"
done

# The good package with the first package's faults.
tree="$dir/tree"
dpkg-deb -R "$good" "$tree"
doc="$tree/usr/share/doc/crt-align"
man="$tree/usr/share/man/man1"
completions="$tree/usr/share/bash-completion/completions"
sed -i '/^\(Conflicts\|Replaces\|Provides\):/d' "$tree/DEBIAN/control"
printf '%s\n' "Copyright 2026 the adj developers." "" "No licence has been stated yet." >"$doc/copyright"
gzip -d "$doc/README.md.gz"
for command in p4nadj monsim; do
  rm "$completions/$command"
  cp "$completions/kq5adj" "$completions/$command"
done
# The completion's own "/" after a directory, beside the one readline adds.
sed -i 's/^\( *\)\[ -n "\$prefix" \] && \[ -d "\$name" \]/\1[ -d "$name" ]/' "$completions/kq5adj"
grep -q '^ *\[ -d "\$name" \] && \[\[' "$completions/kq5adj" || { echo "the completion script's fault was not made" >&2; exit 1; }
printf '%s\n' "adj (1.0.0-1) unstable; urgency=medium" "" "  * First package." "" \
  " -- adj developers <adj-developers@example.org>  Thu, 24 Dec 2026 12:00:00 +0000" \
  | gzip -9n >"$doc/changelog.Debian.gz"
# kq5adj(1) without the SYNOPSIS line of --sim-port-latency; p4nadj(1)
# without its PERMISSIONS; monsim(1) with EXIT STATUS after DIAGNOSTICS.
gzip -dc "$man/kq5adj.1.gz" | sed '/^\.SH SYNOPSIS/,/^\.SH /s/\\-\\-sim\\-port\\-latency//' | gzip -9n >"$dir/page"
mv "$dir/page" "$man/kq5adj.1.gz"
gzip -dc "$man/p4nadj.1.gz" | awk '/^\.SH / { skip = ($0 == ".SH PERMISSIONS") } !skip' | gzip -9n >"$dir/page"
mv "$dir/page" "$man/p4nadj.1.gz"
gzip -dc "$man/monsim.1.gz" \
  | awk '/^\.SH EXIT STATUS/ { held = 1 } /^\.SH DIAGNOSTICS/ { held = 0 } /^\.SH FILES/ { printf "%s", kept }
      held { kept = kept $0 "\n"; next } { print }' | gzip -9n >"$dir/page"
mv "$dir/page" "$man/monsim.1.gz"
dpkg-deb --root-owner-group -b "$tree" "$dir/faulty.deb" >/dev/null
check "$dir/faulty.deb"
assert_eq "the first package's faults: fails" 1 "$status"
assert_contains "the first package's faults: every check ran" "$out" "check-package: [0-9]+ failed check\(s\) on faulty.deb"
for fault in "Conflicts is '', not adj" "Replaces is '', not adj" "Provides is '', not adj" \
  "dpkg cannot install the package where adj is installed" \
  "copyright does not begin with the machine-readable format's Format line" \
  "copyright is not in the machine-readable format: no Files: \* paragraph" \
  "/usr/share/doc/crt-align/README.md \([0-9]+ bytes\) is not compressed" \
  "/usr/share/bash-completion/completions/p4nadj is not a link to kq5adj" \
  "/usr/share/bash-completion/completions holds more than one completion script" \
  "the changelog's newest entry is not crt-align" \
  "the installed completion script fails tests/scripts/completion_readline_test.sh" \
  "kq5adj\(1\) does not match kq5adj --help" "p4nadj\(1\) has no PERMISSIONS section" \
  "monsim\(1\) does not match monsim --help"; do
  assert_contains "the first package's faults: $fault" "$out" "check-package: $fault"
done
assert_lacks "the first package's faults: what it still has passes" "$out" \
  "bind at start|fortified|dpkg cannot (install the package\$|remove)|removing the package leaves"

assert_done
