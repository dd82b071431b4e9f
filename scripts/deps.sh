# Sourced by the other scripts: makes sure what they need is installed.
# On a Debian system it asks dpkg for the packages: as root it installs
# what is missing; otherwise it prints the exact command and stops. On a
# system without dpkg it looks for the tools themselves (the commands, and
# the libraries through pkg-config) and names only those that are missing.

# What each Debian package provides, and how to see it is there without
# dpkg: "command NAME..." (each of them), "module NAME HEADER" (pkg-config,
# else the header), or "fuzzer" (clang++ links a libFuzzer target).
adj_tool_for_package() {
  case "$1" in
    g++) echo "command g++ cc|the compilers g++ and cc" ;;
    cmake) echo "command cmake|cmake (3.25 or later)" ;;
    ninja-build) echo "command ninja|ninja" ;;
    pkg-config) echo "command pkg-config|pkg-config" ;;
    libgtest-dev) echo "module gtest gtest/gtest.h|GoogleTest (pkg-config module gtest)" ;;
    libvterm-dev) echo "module vterm vterm.h|libvterm (pkg-config module vterm)" ;;
    clang) echo "command clang++|clang++" ;;
    libclang-rt-*-dev) echo "fuzzer|clang's libFuzzer runtime" ;;
    *) echo "command $1|$1" ;;
  esac
}

adj_tool_present() {
  local kind name header
  read -r kind name header <<<"$1"
  case "$kind" in
    command)
      for name in ${1#command }; do
        command -v "$name" >/dev/null 2>&1 || return 1
      done ;;
    module)
      if command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "$name"; then
        return 0
      fi
      command -v c++ >/dev/null 2>&1 \
        && printf '#include <%s>\n' "$header" | c++ -std=c++20 -fsyntax-only -x c++ - >/dev/null 2>&1 ;;
    fuzzer)
      command -v clang++ >/dev/null 2>&1 || return 1
      local out
      out="$(mktemp)"
      printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' \
        | clang++ -fsanitize=fuzzer -x c++ - -o "$out" >/dev/null 2>&1
      local status=$?
      rm -f "$out"
      return $status ;;
    *) return 1 ;;
  esac
}

adj_have_dpkg() {
  command -v dpkg-query >/dev/null 2>&1
}

adj_need_tools() {
  local missing=() pkg row
  for pkg in "$@"; do
    row="$(adj_tool_for_package "$pkg")"
    adj_tool_present "${row%%|*}" || missing+=("  ${row#*|} (on Debian: $pkg)")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Missing tools (this system has no dpkg; install them with its package manager):" >&2
  printf '%s\n' "${missing[@]}" >&2
  return 1
}

adj_need_packages() {
  if ! adj_have_dpkg; then
    adj_need_tools "$@"
    return
  fi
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
# The Debian package: dpkg-buildflags gives its build flags,
# dpkg-shlibdeps finds its dependencies (with file), lintian and readelf
# check it. Only where dpkg is.
ADJ_PACKAGE_PACKAGES=(dpkg-dev file lintian binutils)
