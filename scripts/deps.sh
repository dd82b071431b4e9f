# Sourced by the other scripts: makes sure the Debian packages they need
# are installed. As root it installs what is missing; otherwise it prints
# the exact command and stops.
adj_need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || { echo "apt-get update failed" >&2; return 1; }
    apt-get install -y -qq --no-install-recommends "${missing[@]}" || {
      echo "Could not install: ${missing[*]}" >&2
      return 1
    }
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}

ADJ_BUILD_PACKAGES=(g++ cmake ninja-build)
ADJ_TEST_PACKAGES=(g++ cmake ninja-build pkg-config libgtest-dev libvterm-dev clang libclang-rt-14-dev)
# clang's libFuzzer comes with its runtime libraries.
ADJ_FUZZ_PACKAGES=(cmake ninja-build clang libclang-rt-14-dev)
