// The number conversions of the data-file readers: what each takes, where
// it stops, and what it refuses.
#include "procedure/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The text as an open file, read with `scan`; `rest` gets what a word read
// finds next, so a test sees where the conversion stopped.
struct scanned {
  bool ok;
  // Widening to double is exact for a float and for 16-bit integers, so one result type serves all
  // the conversions without rounding.
  double value;
  std::string rest;
};

template <typename T>
scanned scan_text(const std::string& text, bool (*scan)(FILE*, T*)) {
  std::string copy = text;
  FILE* fp = fmemopen(copy.data(), copy.size(), "r");
  T v{};
  // A braced list is evaluated left to right, so the scan has filled v before v is converted. In a
  // refused read v keeps its initial zero unless the scan stored something.
  scanned s{scan(fp, &v), static_cast<double>(v), ""};
  char word[64];
  // field_read skips white space first, so after "31.5 60" the rest is "60", and an empty rest
  // means only blanks or the end followed.
  if (field_read(fp, word, sizeof word) > 0) s.rest = word;
  std::fclose(fp);
  return s;
}

struct scan_case {
  const char* text;
  bool ok;
  double value;  // when ok
  const char* rest;
};

// T is deduced from the conversion passed in, so one table layout serves float, int16_t and
// uint16_t.
template <typename T>
void check(const scan_case* cases, std::size_t n, bool (*scan)(FILE*, T*)) {
  for (std::size_t i = 0; i < n; i++) {
    const scan_case& c = cases[i];
    SCOPED_TRACE(c.text);
    scanned s = scan_text(c.text, scan);
    EXPECT_EQ(s.ok, c.ok);
    if (c.ok && s.ok) {
      // NaN compares unequal even to itself, so an equality check would fail on it.
      if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(s.value));
      else
        EXPECT_EQ(s.value, c.value);
    }
    // Checked for refused rows too: "32768" is refused but consumed, leaving nothing, while "Hz"
    // stays in the file.
    EXPECT_EQ(s.rest, c.rest);
  }
}

// More zeros than the 160 digits field_scan_float keeps, so the long rows fail if zeros use up
// that room.
const std::string ZEROS(300, '0');

TEST(fields, floating_numbers_are_read_as_far_as_they_go) {
  const std::string long_zeros = ZEROS + "31.5";
  const std::string long_fraction = "0." + ZEROS + "1e301";
  const std::string long_mantissa = "1" + ZEROS + "e-300";
  const scan_case cases[] = {
      {"  31.5 60", true, 31.5, "60"},
      {"85.0Hz", true, 85.0, "Hz"},
      {"-1.5e1x", true, -15.0, "x"},
      {"1e+x", true, 1.0, "e+x"},       // an exponent without digits is no part of it
      {"60.", true, 60.0, ""},
      {".5", true, 0.5, ""},
      {"1.5.2", true, 1.5, ".2"},
      {"0x10", true, 0.0, "x10"},       // decimal only
      {long_zeros.c_str(), true, static_cast<double>(31.5f), ""},
      {long_fraction.c_str(), true, 1.0, ""},
      {long_mantissa.c_str(), true, 1.0, ""},
      {"1e39", false, 0, ""},            // too large for a float
      {"1e-60", true, 0.0, ""},          // too small: 0
      {"", false, 0, ""},
      {"Hz", false, 0, "Hz"},
      {"-", false, 0, "-"},
      {".e5", false, 0, ".e5"},
      {"\x1a" "5", false, 0, ""},        // the DOS end-of-file mark ends the text
      {"7\x1a" "5", true, 7.0, ""},
  };
  check(cases, std::size(cases), field_scan_float);
}

// The stations' "%f" predates infinities, NaNs and hexadecimal floats: a
// letter starts no number, and a hexadecimal float is the number 0 before
// its "x".
TEST(fields, floating_numbers_are_only_what_the_stations_conversion_took) {
  const scan_case cases[] = {
      {"inf", false, 0, "inf"},
      {"-Infinity ", false, 0, "-Infinity"},
      {"INF 5", false, 0, "INF"},
      {"nan 0.780", false, 0, "nan"},
      {"+NaN", false, 0, "+NaN"},
      {"nan(1)", false, 0, "nan(1)"},
      {"0x1p3", true, 0.0, "x1p3"},
      {"-0X1.8P1", true, -0.0, "X1.8P1"},
      {"0,92", true, 0.0, ",92"},
      {"1inf", true, 1.0, "inf"},
      {"2.5nan", true, 2.5, "nan"},
  };
  check(cases, std::size(cases), field_scan_float);
}

TEST(fields, hexadecimal_numbers_take_a_sign_and_a_prefix_within_16_bits) {
  const std::string long_zeros = "0x" + ZEROS + "1f";
  // The limit applies to the digits before the sign, so "-1" wraps to 0xFFFF but "-10000" is
  // refused.
  const scan_case cases[] = {
      {"1f", true, 0x1F, ""},
      {"0x1F 2", true, 0x1F, "2"},
      {"FFFF", true, 0xFFFF, ""},
      {"-1", true, 0xFFFF, ""},
      {"+10", true, 0x10, ""},
      {"12g", true, 0x12, "g"},
      {"0x", true, 0, "x"},
      {long_zeros.c_str(), true, 0x1F, ""},
      {"10000", false, 0, ""},
      {"-10000", false, 0, ""},
      {"g1", false, 0, "g1"},
      {"", false, 0, ""},
  };
  check(cases, std::size(cases), field_scan_hex16);
}

TEST(fields, decimal_numbers_are_refused_outside_16_bits_or_wrapped_into_them) {
  const std::string long_zeros = ZEROS + "12";
  const scan_case refused[] = {
      {"-32768", true, -32768, ""},
      {"32767x", true, 32767, "x"},
      {long_zeros.c_str(), true, 12, ""},
      {"32768", false, 0, ""},
      {"-32769", false, 0, ""},
      {"1f", true, 1, "f"},
      {"x1", false, 0, "x1"},
  };
  check(refused, std::size(refused), field_scan_dec16);
  // 99999 is 0x1869F; its low 16 bits, 0x869F, are 34463, which as int16_t is 34463 - 65536 =
  // -31073.
  const scan_case wrapped[] = {
      {"99999", true, -31073, ""},
      {"-99999", true, 31073, ""},
      {"65536", true, 0, ""},
      {"123456789012345678901234567890", true, 2770, ""},  // its low 16 bits, 0x0ad2
  };
  check(wrapped, std::size(wrapped), field_scan_dec16_wrapped);
}

TEST(fields, a_dropped_hexadecimal_field_may_be_of_any_size) {
  // The 24 f's exceed even 64 bits, where the magnitude is held at its maximum while digits are
  // still taken.
  for (const char* text : {"12345", "-1", "ffffffffffffffffffffffff", "0x0"}) {
    std::string copy = text;
    FILE* fp = fmemopen(copy.data(), copy.size(), "r");
    EXPECT_TRUE(field_scan_hex_dropped(fp)) << text;
    EXPECT_TRUE(field_at_end(fp)) << text;
    std::fclose(fp);
  }
}

}  // namespace
