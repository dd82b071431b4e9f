#!/usr/bin/env bash
# The scripts' check for what they need, on a system without dpkg: a PATH
# that holds the tools but no dpkg-query. Where the tools are there it
# goes on; where one is missing it names that one alone.
#   deps_test.sh SOURCE_DIR
set -uo pipefail
root="$1"
. "$(dirname "$0")/assert.sh"

bin="$(mktemp -d)"
trap 'rm -rf "$bin"' EXIT
# The tools the build needs, and what the check itself runs; no dpkg.
link_tools() {
  local tool
  for tool in "$@"; do
    ln -sf "$(command -v "$tool")" "$bin/$tool"
  done
}
link_tools bash id grep mktemp rm cat g++ c++ cc cmake ninja pkg-config
[ ! -e "$bin/dpkg-query" ] || { echo "dpkg-query leaked into the test PATH" >&2; exit 1; }

# check PACKAGE...: runs the check of scripts/deps.sh in a shell that sees
# only $bin; sets out (both streams) and status.
check() {
  out="$(env -i PATH="$bin" HOME="$HOME" ${PKG_CONFIG_LIBDIR+PKG_CONFIG_LIBDIR="$PKG_CONFIG_LIBDIR"} \
    "$bin/bash" -c '. "$1/scripts/deps.sh"; shift; adj_need_packages "$@"' check "$root" "$@" 2>&1)"
  status=$?
}

check g++ cmake ninja-build pkg-config libgtest-dev libvterm-dev
assert_eq "all tools present: goes on" 0 "$status"
assert_eq "all tools present: says nothing" "" "$out"

rm "$bin/ninja"
check g++ cmake ninja-build
assert_eq "ninja missing: stops" 1 "$status"
assert_contains "ninja missing: named with its Debian package" "$out" '^  ninja \(on Debian: ninja-build\)$'
assert_lacks "ninja missing: the present tools are not named" "$out" 'cmake|g\+\+'
assert_lacks "no dpkg: no apt-get line" "$out" 'apt-get|Missing packages'
link_tools ninja

# A library found through pkg-config (or its header): hidden from both.
PKG_CONFIG_LIBDIR=/nonexistent
rm "$bin/c++"
check cmake libvterm-dev libgtest-dev
assert_eq "libraries unseen: stops" 1 "$status"
assert_contains "libvterm unseen: named" "$out" 'libvterm .*\(on Debian: libvterm-dev\)'
assert_contains "GoogleTest unseen: named" "$out" 'GoogleTest .*\(on Debian: libgtest-dev\)'
unset PKG_CONFIG_LIBDIR
link_tools c++

# The header alone, without its pkg-config module, is enough.
PKG_CONFIG_LIBDIR=/nonexistent
check libvterm-dev
assert_eq "libvterm by its header: goes on" 0 "$status"
unset PKG_CONFIG_LIBDIR

assert_done
