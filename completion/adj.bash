# bash completion for kq5adj, p4nadj and monsim.

_adj_program() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  case "$prev" in
    -p|--port)
      local devices
      devices="$(compgen -G '/dev/ttyS*'; compgen -G '/dev/ttyUSB*'; compgen -G '/dev/ttyACM*'; compgen -G '/dev/serial/by-id/*')"
      COMPREPLY=($(compgen -W "$devices" -- "$cur"))
      return ;;
    -t|--trace|--sim-state)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --sim-clock)
      COMPREPLY=($(compgen -W "10k 9600 20k 100k" -- "$cur"))
      return ;;
    --sim-port-latency) COMPREPLY=($(compgen -W "14 20 100 1000" -- "$cur")); return ;;
  esac
  local options="--port --list-ports --sim --sim-state --sim-clock --trace --verify --help --version"
  [ "${COMP_WORDS[0]##*/}" = p4nadj ] && options="$options --service"
  options="$options --check-port --sim-port-latency"
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}

_monsim() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  case "$prev" in
    -d|--dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    -s|--state) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    fault)
      COMPREPLY=($(compgen -W "unplugged dsr flip-to-monitor flip-to-pc bad-checksum answer-limit silent ee-rw-error ee-check-error clear" -- "$cur"))
      return ;;
    unplugged|bad-checksum|ee-rw-error|ee-check-error) COMPREPLY=($(compgen -W "on off" -- "$cur")); return ;;
    dsr) COMPREPLY=($(compgen -W "normal low high" -- "$cur")); return ;;
    answer-limit) COMPREPLY=($(compgen -W "off" -- "$cur")); return ;;
    clock) COMPREPLY=($(compgen -W "10k 9600 4k 20k 0" -- "$cur")); return ;;
  esac
  local i command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      -d|--dir|-s|--state) ((i++)) ;;
      -*) ;;
      *) command="${COMP_WORDS[i]}"; break ;;
    esac
  done
  if [ -z "$command" ]; then
    COMPREPLY=($(compgen -W "signal off preset presets jitter fault show clock -d --dir -s --state --help --version" -- "$cur"))
  fi
}

complete -F _adj_program kq5adj p4nadj
complete -F _monsim monsim
