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

// Writes / reads a whole file as bytes ("" when it cannot be read).
void write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& name);

// The simulated monitor answers the next read with this word instead of
// its own (the command is still carried out).
void sim_answer_next(uint16_t word);
