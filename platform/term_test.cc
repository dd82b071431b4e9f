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

// An operator who takes a while over each key.
struct slow_operator : term_script {
  int key_read() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(TERM_FLUSH_INTERVAL_MS + 5));
    return term_script::key_read();
  }
};

TEST(term_output, the_answer_to_a_key_goes_out_in_one_write) {
  // However long the operator took over the key, what the program prints
  // in answer to it (a value list sends the value to the monitor between
  // two pieces of output) goes out with the next read, in one write.
  slow_operator t;
  t.type("k");
  term_key();
  auto start = clock_type::now();
  term_puts("\x1b[4m");
  term_flush_due();
  if (clock_type::now() - start < std::chrono::milliseconds(TERM_FLUSH_INTERVAL_MS)) {
    EXPECT_EQ(t.output, "");
  }
  term_puts("value");
  EXPECT_EQ(t.take(), "\x1b[4mvalue");
}

}  // namespace
