#!/usr/bin/env bash
# The bash completion offers what the programs' --help lists: every long
# option of kq5adj and p4nadj, and monsim's long options, commands and
# fault names; and nothing --help does not list.
#   completion_options_test.sh completion/adj.bash KQ5ADJ P4NADJ MONSIM
set -uo pipefail
export LC_ALL=C
. "$(dirname "$0")/assert.sh"
. "$1"
. "$(dirname "$0")/completion_call.sh"
declare -A program=([kq5adj]="$2" [p4nadj]="$3" [monsim]="$4")

# offered WORD...: the completion's answer for the line, sorted, one a line.
offered() {
  completion_answer "$@" | sort -u
}
# long_options PROGRAM: the long options of the lines of --help that begin
# with an option.
long_options() {
  "${program[$1]}" --help | sed -n 's/^  *\(-.*\)$/\1/p' \
    | grep -oE '^(-[A-Za-z], )?--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z][a-z0-9-]*$' | sort -u
}

for name in kq5adj p4nadj; do
  assert_eq "$name: the options offered are those of --help" "$(long_options "$name")" "$(offered "$name" --)"
done
assert_eq "monsim: the options offered are those of --help" "$(long_options monsim)" "$(offered monsim --)"
help="$("${program[monsim]}" --help)"
commands="$(sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' <<<"$help" | sort -u)"
assert_eq "monsim: the commands offered are those of --help" "$commands" \
  "$(offered monsim '' | grep -v '^-')"
faults="$(sed -n 's/^  fault \([a-z][a-z-]*\).*/\1/p' <<<"$help" | sort -u)"
assert_eq "monsim: the faults offered are those of --help" "$faults" "$(offered monsim fault '')"

assert_done
