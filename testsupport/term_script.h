// A scripted terminal for tests: the keys and lines an operator would type
// come from one byte string (as from a piped standard input), and
// everything the program shows is collected in `output`.
#pragma once
#include <string>

#include "platform/term.h"

// Key bytes as the terminal layer delivers the cursor keys.
extern const std::string KS_UP;     // 0 72
extern const std::string KS_DOWN;   // 0 80
extern const std::string KS_LEFT;   // 0 75
extern const std::string KS_RIGHT;  // 0 77

struct term_script : term_backend {
  std::string input;
  std::size_t pos = 0;
  std::string output;
  // A test that means the program to run out of input sets this; otherwise
  // running out ends the test program with status 97 and a message, so a
  // script that is too short fails the test instead of passing silently.
  bool end_expected = false;

  // Installs itself as the terminal (and uninstalls in the destructor).
  term_script();
  ~term_script() override;

  void type(const std::string& bytes) { input += bytes; }
  // Output so far, then forgets it.
  std::string take();

  void write(const char* data, std::size_t n) override;
  int key_read() override;
  bool key_ready() override;
  int line_read() override;
  [[noreturn]] void end(int status) override;
};
