# Sourced by the completion tests, after the completion script: calls its
# functions as bash calls them, COMP_WORDS split as bash splits the line
# (at "=" too), COMP_CWORD the word under the cursor.

# completion_answer WORD...: the script's answer for a line of these
# words, the last one under the cursor, one a line as it gives them.
completion_answer() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  case "$1" in
    monsim) _monsim ;;
    *) _adj_program ;;
  esac
  printf '%s\n' "${COMPREPLY[@]}"
}
