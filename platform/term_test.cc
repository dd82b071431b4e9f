#include "platform/term.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "testsupport/term_script.h"

namespace {

using clock_type = std::chrono::steady_clock;

TEST(term_output, work_between_reads_is_shown_as_it_goes) {
  term_script t;
  auto start = clock_type::now();
  term_flush();
  term_puts("row 1\n");
  // Right after a flush a line end keeps the output for one write.
  if (clock_type::now() - start < std::chrono::milliseconds(TERM_FLUSH_INTERVAL_MS)) {
    EXPECT_EQ(t.output, "");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(TERM_FLUSH_INTERVAL_MS + 5));
  term_puts("row 2");
  EXPECT_EQ(t.output.find("row 2"), std::string::npos);  // no line end yet
  term_puts("\n");
  EXPECT_EQ(t.output, "row 1\nrow 2\n");

  // The same without a line end, where the program asks for it (before a
  // monitor exchange).
  std::this_thread::sleep_for(std::chrono::milliseconds(TERM_FLUSH_INTERVAL_MS + 5));
  term_puts("\r 1f");
  term_flush_due();
  EXPECT_EQ(t.take(), "row 1\nrow 2\n\r 1f");
}

}  // namespace
