#!/usr/bin/env bash
# scripts/check-man-page on a small page and its program's help, and on
# the faults it is there to catch, each made by one edit of the page.
#   man_page_test.sh scripts/check-man-page tests/scripts/fixtures
set -uo pipefail
export LC_ALL=C
checker="$1"
fixtures="$2"
. "$(dirname "$0")/assert.sh"

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

# check SED-SCRIPT: the checker on sample.1 edited by SED-SCRIPT; sets out
# (both streams) and status.
check() {
  sed -e "$1" "$fixtures/sample.1" >"$dir/sample.1"
  out="$("$checker" "$dir/sample.1" "$fixtures/sample" 2>&1)"
  status=$?
}

check ''
assert_eq "the page as it is passes" 0 "$status"
assert_contains "the page as it is: says so" "$out" 'sample.1: sections in order'
gzip -9n -c "$fixtures/sample.1" >"$dir/sample.1.gz"
assert_contains "a gzipped page is read" "$("$checker" "$dir/sample.1.gz" "$fixtures/sample" 2>&1)" \
  'sample.1: sections in order'

# name :: sed script that makes the fault :: what the checker says
cases=(
  'an option of --help missing from SYNOPSIS :: s/ \[.fB.-b.fR\]// :: SYNOPSIS does not name -b or --beta, which --help lists'
  'a SYNOPSIS option --help does not list :: /^.fB.-.-help.fR$/s/$/ [\\fB\\-\\-gamma\\fR]/ :: SYNOPSIS names --gamma, which --help does not list'
  'an option of --help not described :: /^Be brief/d; /.-.-beta/d :: OPTIONS and COMMANDS do not describe -b or --beta'
  'sections out of order :: s/^.SH FILES/.SH X/; s/^.SH EXIT STATUS/.SH FILES/; s/^.SH X/.SH "EXIT STATUS"/ :: section .EXIT STATUS. comes after .FILES.'
  'a section with no place in the order :: s/^.SH FILES/.SH HISTORY OF THE LINE/ :: section .HISTORY OF THE LINE. has no place in the order'
  'no DESCRIPTION :: s/^.SH DESCRIPTION/.PP/ :: has no DESCRIPTION section'
)
for row in "${cases[@]}"; do
  name="${row%% :: *}"
  rest="${row#* :: }"
  check "${rest%% :: *}"
  assert_eq "$name: fails" 1 "$status"
  assert_contains "$name: says so" "$out" "sample.1: ${rest#* :: }"
done

assert_done
