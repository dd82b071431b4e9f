// The number conversions of the data-file readers, read one after another
// through the whole input as each kind: every number taken must be what
// the C library's own conversion makes of exactly the characters taken,
// and the library must take no more of the text than the reader did
// (decimal numbers only: the library also reads hexadecimal floats,
// infinities and NaNs, which the stations' conversion did not, so a float
// taken is always finite).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz/fuzz_file.h"
#include "procedure/fields.h"

namespace {

// The characters the last conversion took, without the white space before.
std::string taken(const uint8_t* data, long from, long to) {
  while (from < to && std::isspace(data[from])) from++;
  return std::string(reinterpret_cast<const char*>(data) + from, static_cast<std::size_t>(to - from));
}

// The text from the number's first character on, as far as a library
// conversion that read more than the reader would show it: a few
// characters past the reader's end (a NUL or DOS end-of-file mark ends
// the text before).
std::string from_number_on(const uint8_t* data, std::size_t size, long from, std::size_t taken_len) {
  std::size_t p = static_cast<std::size_t>(from);
  while (p < size && std::isspace(data[p])) p++;
  std::size_t end = std::min(size, p + taken_len + 64);
  std::size_t stop = p;
  while (stop < end && data[stop] != 0 && data[stop] != 0x1A) stop++;
  return std::string(reinterpret_cast<const char*>(data) + p, stop - p);
}

// Whether the library would read on into a form the stations' "%f" did
// not have: "0x..." after a zero.
bool library_reads_more(const std::string& text, const std::string& rest) {
  if (text.size() >= rest.size()) return false;
  char next = rest[text.size()];
  char last = text.empty() ? ' ' : static_cast<char>(std::tolower(text.back()));
  return (next == 'x' || next == 'X') && last == '0';
}

template <typename T, typename Check>
void read_all(const uint8_t* data, std::size_t size, bool (*scan)(FILE*, T*), Check check) {
  // The first numbers of the input are enough to reach every path of a
  // conversion; the checks of a whole image would only slow the run.
  fuzz_file f(data, size);
  for (int n = 0; n < 64 && !field_at_end(f.fp); n++) {
    long from = std::ftell(f.fp);
    T value{};
    if (scan(f.fp, &value)) {
      long to = std::ftell(f.fp);
      fuzz_check(to > from, "a number takes characters");
      std::string text = taken(data, from, to);
      fuzz_check(text.find('\0') == std::string::npos, "a number holds no NUL");
      check(text, value, from_number_on(data, size, from, text.size()));
    } else {
      char word[8];
      field_read(f.fp, word, sizeof word);  // the next word, as a reader gives up on it
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  read_all(data, size, field_scan_float, [](const std::string& text, float v, const std::string& rest) {
    fuzz_check(std::isfinite(v), "a float is finite");
    char* end = nullptr;
    float want = std::strtof(text.c_str(), &end);
    fuzz_check(*end == '\0', "a float takes what strtof takes");
    std::strtof(rest.c_str(), &end);
    fuzz_check(static_cast<std::size_t>(end - rest.c_str()) == text.size() || library_reads_more(text, rest),
               "a float takes as much as strtof takes");
    fuzz_check(std::memcmp(&want, &v, sizeof v) == 0,
               "a float rounds as strtof does");
  });
  read_all(data, size, field_scan_dec16, [](const std::string& text, int16_t v, const std::string& rest) {
    char* end = nullptr;
    std::strtol(rest.c_str(), &end, 10);
    fuzz_check(static_cast<std::size_t>(end - rest.c_str()) == text.size(), "a decimal number takes what strtol takes");
    errno = 0;
    long want = std::strtol(text.c_str(), &end, 10);
    fuzz_check(errno == 0 && want == v, "a decimal number is its value");
  });
  read_all(data, size, field_scan_hex16, [](const std::string& text, uint16_t v, const std::string& rest) {
    char* end = nullptr;
    std::strtoul(rest.c_str(), &end, 16);
    fuzz_check(static_cast<std::size_t>(end - rest.c_str()) == text.size(),
               "a hexadecimal number takes what strtoul takes");
    errno = 0;
    unsigned long want = std::strtoul(text.c_str(), &end, 16);
    fuzz_check(errno == 0 && (want & 0xFFFF) == v, "a hexadecimal number is its value");
  });
  return 0;
}
