# bash completion for kq5adj, p4nadj and monsim. One script for all three,
# installed under the name kq5adj, with p4nadj and monsim as links to it:
# bash finds it under each command's name.

# The options of both programs, one a line. An option that takes a value
# also has a row in _adj_program_value.
_adj_program_options=(
  --port
  --list-ports
  --sim
  --sim-state
  --sim-clock
  --trace
  --verify
  --no-verify
  --help
  --version
  --save
  --load
  --compare
  --info
  --backup
  --restore
  --read
  --write
  --dump
  --quiet
  --check-port
  --sim-port-latency
)
# p4nadj's own switch.
_adj_p4nadj_options=(
  --service
)

# How the value of a program option completes: "devices", "files", or
# "words W...". Nothing for an option without a value.
_adj_program_value() {
  case "$1" in
    -p|--port) echo devices ;;
    -t|--trace|--sim-state|--save|--load|--compare|--backup|--restore) echo files ;;
    --sim-clock) echo "words 10k 9600 20k 100k" ;;
    --sim-port-latency) echo "words 14 20 100 1000" ;;
  esac
}

# The word being completed (cur) and the word before it (prev), with an
# option's value taken alike from "--port DEV" and "--port=DEV". bash
# splits the latter at "=" into "--port" "=" "DEV"; where COMP_WORDBREAKS
# lacks "=", it stays one word, and every answer keeps "--port=" (prefix).
_adj_words() {
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev=""
  prefix=""
  [ "$COMP_CWORD" -gt 0 ] && prev="${COMP_WORDS[COMP_CWORD-1]}"
  if [ "$cur" = "=" ] && [[ "$prev" == --* ]]; then
    cur=""
  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ] && [[ "${COMP_WORDS[COMP_CWORD-2]}" == --* ]]; then
    prev="${COMP_WORDS[COMP_CWORD-2]}"
  elif [[ "$cur" == --*=* ]]; then
    prev="${cur%%=*}"
    prefix="$prev="
    cur="${cur#*=}"
  fi
}

# COMPREPLY from the lines of compgen's answer (file names may hold
# blanks). Readline quotes them as file names and marks a directory with
# its "/" itself, adding no blank after it (-o filenames). An answer that
# keeps "--port=" before the name is no file name to readline: there a
# directory gets its "/" here, and a lone one no blank after it. (compopt
# is quiet when the function is called outside a completion.)
_adj_reply() {
  local name
  COMPREPLY=()
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    [ -n "$prefix" ] && [ -d "$name" ] && [[ "$name" != */ ]] && name="$name/"
    COMPREPLY+=("$prefix$name")
  done
  if [ -z "$prefix" ]; then
    compopt -o filenames 2>/dev/null
  elif [ ${#COMPREPLY[@]} -eq 1 ] && [[ "${COMPREPLY[0]}" == */ ]]; then
    compopt -o nospace 2>/dev/null
  fi
  return 0
}

# The serial devices the programs can use; any other path as a file.
_adj_devices() {
  local devices
  case "$cur" in
    ""|/|/d|/de|/dev|/dev/*)
      devices="$(compgen -G '/dev/ttyS*'; compgen -G '/dev/ttyUSB*'; compgen -G '/dev/ttyACM*'; compgen -G '/dev/serial/by-id/*')"
      compgen -W "$devices" -- "$cur" ;;
    *) compgen -f -- "$cur" ;;
  esac
}

_adj_program() {
  local cur prev prefix value
  _adj_words
  value="$(_adj_program_value "$prev")"
  case "$value" in
    devices) _adj_reply < <(_adj_devices); return ;;
    files) _adj_reply < <(compgen -f -- "$cur"); return ;;
    words\ *) COMPREPLY=($(compgen -P "$prefix" -W "${value#words }" -- "$cur")); return ;;
  esac
  local options=("${_adj_program_options[@]}")
  [ "${COMP_WORDS[0]##*/}" = p4nadj ] && options+=("${_adj_p4nadj_options[@]}")
  COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
}

# monsim's options and commands, and what follows each command.
_adj_monsim_words="signal off preset presets jitter seed fault show clock -d --dir -s --state --help --version"
_adj_monsim_faults="unplugged dsr flip-to-monitor flip-to-pc bad-checksum answer-limit silent stall ee-rw-error ee-check-error clear"

_monsim() {
  local cur prev prefix
  _adj_words
  case "$prev" in
    -d|--dir) _adj_reply < <(compgen -d -- "$cur"); return ;;
    -s|--state) _adj_reply < <(compgen -f -- "$cur"); return ;;
    fault) COMPREPLY=($(compgen -W "$_adj_monsim_faults" -- "$cur")); return ;;
    unplugged|bad-checksum|ee-rw-error|ee-check-error) COMPREPLY=($(compgen -W "on off" -- "$cur")); return ;;
    dsr) COMPREPLY=($(compgen -W "normal low high" -- "$cur")); return ;;
    answer-limit) COMPREPLY=($(compgen -W "off" -- "$cur")); return ;;
    clock) COMPREPLY=($(compgen -W "10k 9600 4k 20k 0" -- "$cur")); return ;;
  esac
  local i command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      -d|--dir|-s|--state)
        if [ "${COMP_WORDS[i+1]}" = "=" ]; then ((i += 2)); else ((i++)); fi ;;
      -*) ;;
      *) command="${COMP_WORDS[i]}"; break ;;
    esac
  done
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W "$_adj_monsim_words" -- "$cur"))
  fi
}

complete -F _adj_program kq5adj p4nadj
complete -F _monsim monsim
