# Sourced by the shell-script tests: named checks that count failures.
# Each test ends with `assert_done`, which fails the test if any failed.
assert_failures=0

# assert_eq NAME EXPECTED ACTUAL
assert_eq() {
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3" >&2
    assert_failures=$((assert_failures + 1))
  fi
}

# assert_contains NAME TEXT PATTERN (a grep -E pattern)
assert_contains() {
  if ! grep -Eq -- "$3" <<<"$2"; then
    printf 'FAIL %s\n  no match for: %s\n  in: %s\n' "$1" "$3" "$2" >&2
    assert_failures=$((assert_failures + 1))
  fi
}

# assert_lacks NAME TEXT PATTERN
assert_lacks() {
  if grep -Eq -- "$3" <<<"$2"; then
    printf 'FAIL %s\n  unexpected match for: %s\n  in: %s\n' "$1" "$3" "$2" >&2
    assert_failures=$((assert_failures + 1))
  fi
}

assert_done() {
  [ "$assert_failures" -eq 0 ] && { echo "all checks passed"; exit 0; }
  echo "$assert_failures check(s) failed" >&2
  exit 1
}
