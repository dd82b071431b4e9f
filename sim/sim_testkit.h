// What the simulator's file and command tests share: a temporary working
// directory, the monsim command run with its output collected, and the
// frames that make the simulator look at its files.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "link/link.h"
#include "sim/monsim_cli.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"
#include "testsupport/workdir.h"

struct monsim_result {
  int status;
  std::string out;
  std::string err;
};

inline monsim_result monsim(std::initializer_list<const char*> args) {
  const char* argv[16] = {"monsim"};
  int argc = 1;
  for (const char* a : args) argv[argc++] = a;
  char* out_buf = nullptr;
  char* err_buf = nullptr;
  std::size_t out_len = 0, err_len = 0;
  FILE* out = open_memstream(&out_buf, &out_len);
  FILE* err = open_memstream(&err_buf, &err_len);
  int status = monsim_run(argc, argv, out, err);
  std::fclose(out);
  std::fclose(err);
  monsim_result r{status, std::string(out_buf, out_len), std::string(err_buf, err_len)};
  std::free(out_buf);
  std::free(err_buf);
  return r;
}

inline uint16_t sim_read(uint16_t cmd, uint16_t par = 0) {
  uint16_t v = 0;
  readdata(cmd, par, &v);
  return v;
}

// A simulator keeping its state in a temporary working directory.
struct sim_files : ::testing::Test {
  // Any operator prompt here is a fault: the script is empty, so the test
  // program would end with status 97 instead of passing unfinished.
  term_script operator_terminal;
  temp_workdir dir;
  void TearDown() override { sim_stop(); }
};
