// batch_bench: how long the commands of both programs take through the
// simulated adapter on a paced clock, without (--no-verify) and with the
// check that commands make by default, against the link's own time: every
// frame byte is 8 clock periods, and the frame bytes are counted from the
// run's trace (a read is 3 bytes out and 4 back, a write 5 out and 1 back,
// an action 2 out and 1 back). The wall time runs from the program's start
// to its end, start-up and file included. A link ratio of 1.00 means the
// program adds nothing to the time on the line; the verify ratios are the
// checked run against the plain one, in wall time and (free of the
// machine's noise) in frame bytes.
//
// Each command runs as the only one of its run, so a load is the run's
// first store. The restores run twice: onto an EEPROM that holds the
// backup (nothing to write) and onto one where every cell differs.
//
//   batch_bench [RATE]     (clock periods a second; default 10000)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The frame bytes of every exchange the trace shows as answered.
long traced_frame_bytes(const std::string& trace_path) {
  std::ifstream in(trace_path);
  long bytes = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("->") == std::string::npos) continue;
    if (line.rfind("read ", 0) == 0) bytes += 3 + 4;
    else if (line.rfind("write ", 0) == 0) bytes += 5 + 1;
    else if (line.rfind("action ", 0) == 0) bytes += 2 + 1;
  }
  return bytes;
}

// Runs the program in dir; the wall time in seconds, or -1 when it failed.
double timed_run(const std::string& dir, const char* program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawn(&pid, program, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The cells of a backup file, in address order.
std::vector<unsigned> backup_cells(const std::string& path) {
  std::ifstream in(path);
  std::vector<unsigned> cells;
  std::string line;
  std::getline(in, line);  // the title
  while (std::getline(in, line) && line.size() > 4 && line[3] == ':') {
    std::istringstream row(line.substr(4));
    for (unsigned v; row >> std::hex >> v;) cells.push_back(v);
  }
  return cells;
}

// A simulator state of `family` whose every EEPROM cell differs from cells.
void write_state_differing(const std::string& path, const char* family, const std::vector<unsigned>& cells,
                           unsigned mask) {
  std::ofstream out(path);
  out << "family " << family << "\n";
  for (std::size_t a = 0; a < cells.size(); a++) {
    if (a % 16 == 0) {
      char label[32];
      std::snprintf(label, sizeof label, "%see %03zx", a ? "\n" : "", a);
      out << label;
    }
    out << ' ' << std::hex << (~cells[a] & mask);
  }
  out << "\n";
}

struct measured {
  double wall;
  long bytes;
};

}  // namespace

int main(int argc, char** argv) {
  const char* rate = argc > 1 ? argv[1] : "10000";
  double hz = std::atof(rate);
  if (hz <= 0) {
    std::fprintf(stderr, "batch_bench: '%s' is no clock rate\n", rate);
    return 2;
  }
  char templ[] = "/tmp/batch_bench.XXXXXX";
  if (!mkdtemp(templ)) {
    std::perror("batch_bench: mkdtemp");
    return 1;
  }
  const std::string dir = templ;
  struct program {
    const char* name;
    const char* path;
    const char* family;
    const char* state_file;
    unsigned mask;
  };
  const program programs[] = {{"kq5adj", KQ5ADJ_PATH, "kq5", "kq5sim.txt", 0xFFFF},
                              {"p4nadj", P4NADJ_PATH, "p4n", "p4nsim.txt", 0xFF}};
  struct command {
    const char* label;
    const char* option;
    const char* file;
    bool all_differ;  // every cell made to differ from the file first
  };
  // The save and the backup first: their files are what the load and the
  // restores write back.
  const command commands[] = {
      {"save", "--save", "image.usp", false},       {"load", "--load", "image.usp", false},
      {"backup", "--backup", "held.bak", false},    {"restore same", "--restore", "held.bak", false},
      {"restore all differ", "--restore", "held.bak", true},
  };
  std::printf("clock %s periods a second, 8 periods a frame byte; plain: --no-verify, checked: the default\n", rate);
  std::printf("%-8s %-18s %11s %8s %8s %6s %11s %8s %6s %6s\n", "program", "command", "plain bytes", "link s",
              "wall s", "ratio", "chk bytes", "wall s", "wall x", "byte x");
  int failed = 0;
  for (const program& p : programs) {
    std::filesystem::remove(dir + "/" + p.state_file);
    std::vector<unsigned> held;
    for (const command& c : commands) {
      measured m[2] = {};
      for (int checked = 0; checked < 2; checked++) {
        if (c.all_differ) write_state_differing(dir + "/" + p.state_file, p.family, held, p.mask);
        std::filesystem::remove(dir + "/trace.txt");
        std::vector<std::string> args = {"--sim", "--sim-clock", rate, "--quiet", "--trace", "trace.txt"};
        if (!checked) args.push_back("--no-verify");
        args.insert(args.end(), {c.option, c.file});
        m[checked] = {timed_run(dir, p.path, args), traced_frame_bytes(dir + "/trace.txt")};
        if (m[checked].wall < 0 || m[checked].bytes == 0) {
          std::fprintf(stderr, "batch_bench: %s %s%s failed\n", p.name, c.label, checked ? "" : " --no-verify");
          failed = 1;
        }
      }
      if (std::string(c.option) == "--backup") held = backup_cells(dir + "/held.bak");
      if (m[0].wall < 0 || m[1].wall < 0 || m[0].bytes == 0) continue;
      double link = static_cast<double>(m[0].bytes) * 8 / hz;
      std::printf("%-8s %-18s %11ld %8.3f %8.3f %6.3f %11ld %8.3f %6.2f %6.2f\n", p.name, c.label, m[0].bytes, link,
                  m[0].wall, m[0].wall / link, m[1].bytes, m[1].wall, m[1].wall / m[0].wall,
                  static_cast<double>(m[1].bytes) / static_cast<double>(m[0].bytes));
      std::fflush(stdout);
    }
    std::filesystem::remove(dir + "/image.usp");
    std::filesystem::remove(dir + "/held.bak");
  }
  std::filesystem::remove_all(dir);
  return failed;
}
