/*
 * Changes process-wide state, the current directory and the file-size limit, in constructors and
 * puts it back in destructors, so overlapping objects must end in reverse order. Relative names
 * passed to the file helpers resolve in whichever directory is current.
 */
#include "testsupport/workdir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "sim/sim.h"

temp_workdir::temp_workdir() {
  old_dir = std::filesystem::current_path();
  char tmpl[] = "/tmp/adjtestXXXXXX";
  if (!mkdtemp(tmpl)) {
    ADD_FAILURE() << "cannot make a temporary directory";
    return;
  }
  dir = tmpl;
  std::filesystem::current_path(dir);
}

temp_workdir::~temp_workdir() {
  std::error_code ec;
  // Leaves the directory before deleting it; the error_code overloads keep filesystem errors from
  // throwing out of the destructor.
  std::filesystem::current_path(old_dir, ec);
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

file_size_limit::file_size_limit(unsigned long bytes) {
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  old_cur = limit.rlim_cur;
  old_max = limit.rlim_max;
  old_handler = signal(SIGXFSZ, SIG_IGN);
  // Lowers only the soft limit, since an unprivileged process could not raise a lowered hard limit
  // again.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

file_size_limit::~file_size_limit() {
  rlimit limit{old_cur, old_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, old_handler);
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
  if (!out) ADD_FAILURE() << "cannot write " << name;
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void sim_answer_next(uint16_t word) {
  uint8_t hi = static_cast<uint8_t>(word >> 8);
  uint8_t lo = static_cast<uint8_t>(word & 0xFF);
  // The last byte is the sum modulo 256: 0x4031 gives 6, 0x40, 0x31, 0x77.
  sim_next_reply({6, hi, lo, static_cast<uint8_t>(6 + hi + lo)});
}
