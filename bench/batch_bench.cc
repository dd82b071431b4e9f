// batch_bench: how long the command-line save and load of both programs
// take through the simulated adapter on a paced clock, against the link's
// own time: every frame byte is 8 clock periods, and the frame bytes are
// counted from the run's trace (a read is 3 bytes out and 4 back, a write
// 5 out and 1 back, an action 2 out and 1 back). The wall time runs from
// the program's start to its end, start-up and file included. A ratio of
// 1.00 means the program adds nothing to the time on the line.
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
  };
  const program programs[] = {{"kq5adj", KQ5ADJ_PATH}, {"p4nadj", P4NADJ_PATH}};
  std::printf("clock %s periods a second, 8 periods a frame byte\n", rate);
  std::printf("%-8s %-5s %12s %10s %10s %7s\n", "program", "run", "frame bytes", "link s", "wall s", "ratio");
  int failed = 0;
  for (const program& p : programs) {
    // The save first: its image is what the load writes back.
    const char* commands[2] = {"--save", "--load"};
    for (const char* command : commands) {
      std::filesystem::remove(dir + "/trace.txt");
      double wall = timed_run(dir, p.path,
                              {"--sim", "--sim-clock", rate, "--quiet", "--trace", "trace.txt", command, "image.usp"});
      long bytes = traced_frame_bytes(dir + "/trace.txt");
      if (wall < 0 || bytes == 0) {
        std::fprintf(stderr, "batch_bench: %s %s failed\n", p.name, command);
        failed = 1;
        continue;
      }
      double link = static_cast<double>(bytes) * 8 / hz;
      std::printf("%-8s %-5s %12ld %10.3f %10.3f %7.3f\n", p.name, command + 2, bytes, link, wall, wall / link);
    }
    std::filesystem::remove(dir + "/image.usp");
  }
  std::filesystem::remove_all(dir);
  return failed;
}
