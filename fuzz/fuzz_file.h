// What every fuzz target shares: the input bytes as an open read-only file,
// the way a reader gets a data file, and a check that stops the run when a
// reader breaks a promise about what it hands back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The bytes as a file open for reading; NUL bytes and all are read as
// they are. The file reads from a copy (one byte longer, so that even an
// empty input has a buffer of its own).
struct fuzz_file {
  std::vector<char> bytes;
  FILE* fp;

  fuzz_file(const uint8_t* data, std::size_t size) : bytes(size + 1) {
    if (size) std::memcpy(bytes.data(), data, size);
    fp = fmemopen(bytes.data(), size, "r");
    if (!fp) std::abort();
  }
  ~fuzz_file() { std::fclose(fp); }
  fuzz_file(const fuzz_file&) = delete;
  fuzz_file& operator=(const fuzz_file&) = delete;
};

// A promise of the reader broken: the run stops here with this input.
inline void fuzz_check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "reader broke its promise: %s\n", what);
  std::abort();
}

// A name field ends within its buffer.
inline bool fuzz_terminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// Where a reader left the file: a reader that reads nothing after the last
// number it needs reads the same from the input cut off there.
inline std::size_t fuzz_stopped_at(FILE* fp) {
  long at = std::ftell(fp);
  fuzz_check(at >= 0, "the reader's position is known");
  return static_cast<std::size_t>(at);
}
