// Small helpers for tests that work with files and the simulated monitor.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// A fresh temporary directory as the current directory while it lives;
// afterwards the old current directory is back and the directory gone.
struct temp_workdir {
  std::filesystem::path old_dir;
  std::filesystem::path dir;
  temp_workdir();
  ~temp_workdir();
  temp_workdir(const temp_workdir&) = delete;
  temp_workdir& operator=(const temp_workdir&) = delete;
};

// A file-size limit (RLIMIT_FSIZE) of `bytes` for this process while it
// lives, with SIGXFSZ ignored so that a write beyond it fails instead of
// ending the test; afterwards the old limit and handler are back.
struct file_size_limit {
  explicit file_size_limit(unsigned long bytes);
  ~file_size_limit();
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;
  unsigned long old_cur, old_max;
  void (*old_handler)(int);
};

// Writes / reads a whole file as bytes ("" when it cannot be read).
void write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& name);

// The simulated monitor answers the next read with this word instead of
// its own (the command is still carried out).
void sim_answer_next(uint16_t word);
