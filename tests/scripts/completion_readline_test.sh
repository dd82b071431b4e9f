#!/usr/bin/env bash
# The bash completion as a user meets it: an interactive bash on a
# terminal (script(1) gives it one), the script sourced, keys typed, and
# the line readline is left with read back. What readline adds itself (the
# "/" of a directory, the blank after a file, the quoting) shows only here.
#   completion_readline_test.sh completion/adj.bash
set -uo pipefail
export LC_ALL=C
script_file="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
. "$(dirname "$0")/assert.sh"
command -v script >/dev/null 2>&1 || { echo "no script(1) to give bash a terminal: skipped"; exit 77; }

dir="$(mktemp -d)"
terminal_pid=""
trap '[ -z "$terminal_pid" ] || kill "$terminal_pid" 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir logs sub "bench dir"
touch log.txt

coproc terminal {
  script -q -e -c "env -i HOME='$dir' TERM=dumb PATH='$PATH' INPUTRC=/dev/null bash --norc --noprofile -i" \
    /dev/null 2>&1
}
terminal_pid=$terminal_PID
# wait_for TEXT: reads what the terminal shows into seen until TEXT is in
# it (a minute for each character, however busy the machine is).
seen=""
wait_for() {
  local char
  while [[ "$seen" != *"$1"* ]]; do
    if ! IFS= read -r -d '' -n 1 -t 60 char <&"${terminal[0]}"; then
      echo "the terminal never showed '$1'; it showed: $seen" >&2
      exit 1
    fi
    seen+="$char"
  done
}
type_keys() { printf '%s' "$1" >&"${terminal[1]}"; }

# Ctrl-T prints the line between "<line:" and "|>"; the marker is printed
# by the shell, so the typed command cannot be taken for it.
type_keys "PS1='\$ '; bind 'set bell-style none'; bind 'set enable-bracketed-paste off';
bind -x '\"\\C-t\": printf \"<line:%s|>\\n\" \"\$READLINE_LINE\"'; . '$script_file'; echo \"<read\"\"y>\""$'\n'
wait_for "<ready>"

# edit KEYS: types KEYS, then reads the line back (line) with what the
# terminal showed on the way (shown, a listing of matches); then empties
# the line for the next.
edit() {
  seen=""
  type_keys "$1"$'\x14'
  wait_for "|>"
  shown="${seen%<line:*}"
  line="${seen##*<line:}"
  line="${line%|>}"
  type_keys $'\x05\x15'
}

tab=$'\t'
back9=$'\x02\x02\x02\x02\x02\x02\x02\x02\x02'
# name | keys | the line readline is left with
cases=(
  "a directory at the end of the line|kq5adj --trace su$tab|kq5adj --trace sub/"
  "a directory before more words|kq5adj --trace su --verify$back9$tab|kq5adj --trace sub/ --verify"
  "--trace=, split at =|kq5adj --trace=su$tab|kq5adj --trace=sub/"
  "a directory with a blank|kq5adj --sim-state be$tab|kq5adj --sim-state bench\\ dir/"
  "a file, with its blank|kq5adj --trace log.$tab|kq5adj --trace log.txt "
  "monsim --dir|monsim --dir su$tab|monsim --dir sub/"
  "monsim --dir before more words|monsim --dir su show$(printf '\x02%.0s' 1 2 3 4 5)$tab|monsim --dir sub/ show"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name keys expected <<<"$row"
  edit "$keys"
  assert_eq "$name" "$expected" "$line"
done

edit "kq5adj --trace log$tab$tab"
assert_contains "the listing of matches shows the directory" "$shown" 'log\.txt +logs/'
assert_lacks "the listing of matches shows the directory with one slash" "$shown" 'logs//'

# Where "=" does not split words, the answers keep "--trace=" and the
# script gives the directory its "/".
type_keys "COMP_WORDBREAKS=\"\${COMP_WORDBREAKS//=}\"; echo \"<spl\"\"it>\""$'\n'
wait_for "<split>"
edit "kq5adj --trace=su$tab"
assert_eq "--trace=DIR as one word" "kq5adj --trace=sub/" "$line"
edit "kq5adj --trace=su --verify$back9$tab"
assert_eq "--trace=DIR as one word, before more words" "kq5adj --trace=sub/ --verify" "$line"

type_keys $'exit\n'
wait "$terminal_pid"
assert_done
