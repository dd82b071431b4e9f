// bit_error_bench: how --verify holds on a line that flips bits. Each kind
// of operation of one program (an image save, an image load, a menu store,
// live steps left without storing, and for p4nadj a byte write) runs
// through the program's own procedure against the simulated monitor, with
// --verify, over many seeds of the simulator's random faults, at 1e-2
// flipped bits both ways and 2e-2 and 3e-2 each way. For each kind and
// setting it prints how many runs ended as if all went well but left wrong
// data (the image file or the EEPROM not as the same keys leave them on a
// clean link), how many reported a link failure (the operator's prompt,
// where a line command ends with status 3), and the time of a run against
// the same operation plain on a clean link (in clock periods of the
// adapter, which the machine's load does not change).
//
//   bit_error_bench_kq5 [SEEDS [JOBS [FIRST_SEED [KIND [SETTING]]]]]
//   bit_error_bench_p4n ...
// (by default 1000 seeds from 1, 6 jobs, every kind and setting; KIND a
// kind's name as printed, "menu store", or "" for all, SETTING 1 to 5 in
// the order printed). The status is 1 when any run left wrong data.
//
// A run that reports is carried on after the prompt, as an operator at the
// menus does, and its data are checked too ("wrong after a report").
// Each run is a process of its own (forked), JOBS of them at a time.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "testsupport/term_script.h"
#include "testsupport/workdir.h"

#ifdef BENCH_P4N
#include "p4nadj/p4nadj.h"
constexpr int FAMILY = SIM_P4N;
constexpr int EE_CELLS = 768;
constexpr unsigned CELL_MASK = 0xFF;
constexpr long BACKOFF_UNIT = P4N_BACKOFF_UNIT;
const char* const PROGRAM = "p4nadj";
#else
#include "kq5adj/kq5adj.h"
constexpr int FAMILY = SIM_KQ5;
constexpr int EE_CELLS = 512;
constexpr unsigned CELL_MASK = 0xFFFF;
constexpr long BACKOFF_UNIT = KQ5_BACKOFF_UNIT;
const char* const PROGRAM = "kq5adj";
#endif

namespace {

constexpr int IMAGE_CELLS = 512;
constexpr int LIVE_STEPS = 100;

// An EEPROM with every kind of value, zeros and repeats among them.
unsigned start_cell(int a) {
  unsigned v = (static_cast<unsigned>(a) * 0x9E37u + 0x4B1Du) & CELL_MASK;
  if (a % 17 == 0) v = 0;
  if (a % 23 == 0) v = CELL_MASK;
  return v;
}
unsigned loaded_cell(int a) { return (start_cell(a) ^ (0x1D3Bu + a * 0x55u)) & CELL_MASK; }

struct setting {
  const char* name;
  double to_monitor;
  double to_pc;
};
const setting settings[] = {
    {"1e-2 both ways", 0.01, 0.01},    {"2e-2 to monitor", 0.02, 0.0}, {"2e-2 to PC", 0.0, 0.02},
    {"3e-2 to monitor", 0.03, 0.0},    {"3e-2 to PC", 0.0, 0.03},
};
constexpr int SETTINGS = sizeof settings / sizeof settings[0];

// One operation: the keys typed, the procedure, and the EEPROM it leaves
// as a plain run on a clean link leaves it (filled by the reference run
// where the procedure decides it).
struct kind {
  const char* name;
  std::string (*keys)(unsigned seed);
  void (*run)();
  bool by_reference;  // the EEPROM afterwards as the reference run left it
  void (*expect)(unsigned seed, std::vector<unsigned>& ee);  // otherwise from the start cells
  bool saves;         // writes b.usp, which must hold the start image
};

std::string keys_save(unsigned) { return "b.usp\n"; }
std::string keys_load(unsigned) { return "l.usp\n"; }
void expect_unchanged(unsigned, std::vector<unsigned>&) {}
void expect_loaded(unsigned, std::vector<unsigned>& ee) {
  for (int a = 0; a < IMAGE_CELLS; a++) ee[a] = loaded_cell(a);
}
// Up and down in turn, between the keys that choose the item and leave.
std::string live_steps(const char* before, const char* after) {
  std::string s = before;
  for (int i = 0; i < LIVE_STEPS / 2; i++) {
    s += KS_UP;
    s += KS_DOWN;
  }
  s += after;
  return s;
}
std::string one_up(const char* before, const char* after) {
  std::string s = before;
  s += KS_UP;
  s += after;
  return s;
}

#ifdef BENCH_P4N
unsigned byte_address(unsigned seed) { return (0x2C4 + seed * 0x95u) % 0x300; }
unsigned byte_value(unsigned seed) { return (start_cell(static_cast<int>(byte_address(seed))) + 1 + seed % 200) & 0xFF; }
std::string keys_byte(unsigned seed) {
  char line[32];
  std::snprintf(line, sizeof line, "%x\n%x\n", byte_address(seed), byte_value(seed));
  return line;
}
void expect_byte(unsigned seed, std::vector<unsigned>& ee) { ee[byte_address(seed)] = byte_value(seed); }
// The 9300K sub contrast's first row one up, stored with e.
std::string keys_store(unsigned) { return one_up("2\n\n\r", "\ree\n"); }
// DAC CHANGE: the first register up and down, left with e (nothing stored).
std::string keys_live(unsigned) { return live_steps("2\n\r", "\ree\n"); }
const kind kinds[] = {
    {"save", keys_save, image_save, false, expect_unchanged, true},
    {"load", keys_load, image_load, false, expect_loaded, false},
    {"byte write", keys_byte, eeprom_write_screen, false, expect_byte, false},
    {"menu store", keys_store, special_adjust_menu, true, nullptr, false},
    {"live steps", keys_live, special_service_menu, false, expect_unchanged, false},
};
#else
// OTHER: G2 one up, stored with e.
std::string keys_store(unsigned) { return one_up("\r", "\re"); }
// OTHER: G2 up and down, left with q (nothing stored).
std::string keys_live(unsigned) { return live_steps("\r", "\rq"); }
const kind kinds[] = {
    {"save", keys_save, image_save, false, expect_unchanged, true},
    {"load", keys_load, image_load, false, expect_loaded, false},
    {"menu store", keys_store, other_menu, true, nullptr, false},
    {"live steps", keys_live, other_menu, false, expect_unchanged, false},
};
#endif
constexpr int KINDS = sizeof kinds / sizeof kinds[0];

enum outcome { RIGHT, WRONG, BROKEN };

struct record {
  int pid;
  int outcome;
  uint64_t periods;
  unsigned long long seed;
  bool reported;
};

int record_fd = -1;

bool reported_flag();

[[noreturn]] void finish(outcome o) {
  record r{static_cast<int>(getpid()), o, sim_clock_periods(), sim_seed(), reported_flag()};
  if (write(record_fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(2);
  _exit(0);
}

// The operator: types the keys, and answers a link report's prompt with
// Return, as at the menus; a line command would end there with status 3.
bool reported = false;

struct bench_terminal : term_script {
  bool at_prompt() {
    term_flush();
    static const std::string PROMPT = "OK ? enter CRLF";
    bool at = output.find(PROMPT) != std::string::npos;
    // Only what is new is looked at next time.
    if (output.size() > 64) output.erase(0, output.size() - 64);
    if (at) output.clear();
    return at;
  }
  int line_read() override {
    if (at_prompt()) {
      reported = true;
      return '\n';
    }
    return term_script::line_read();
  }
  [[noreturn]] void end(int) override {
    if (std::getenv("BENCH_DEBUG")) std::fprintf(stderr, "broke off at input %zu of %zu: [%s]\n", pos, input.size(), output.c_str());
    finish(BROKEN);
  }
};

bool reported_flag() { return reported; }

std::vector<unsigned> eeprom() {
  std::vector<unsigned> ee(EE_CELLS);
  for (int a = 0; a < EE_CELLS; a++) ee[a] = sim_mon().ee[a];
  return ee;
}

void write_image_file(const char* name) {
  std::string text;
  char buf[16];
  for (int a = 0; a < IMAGE_CELLS; a++) {
    std::snprintf(buf, sizeof buf, "%s %x", a % 16 ? "" : "\r\n", loaded_cell(a));
    text += buf;
  }
  write_file(name, text);
}

bool saved_image_right() {
  FILE* fp = std::fopen("b.usp", "r");
  if (!fp) return false;
  bool right = true;
  for (int a = 0; a < IMAGE_CELLS; a++) {
    unsigned v = 0;
    if (std::fscanf(fp, "%x", &v) != 1 || v != start_cell(a)) right = false;
  }
  std::fclose(fp);
  return right;
}

// One run in this process: the start EEPROM, the line, the keys.
void run_once(const kind& k, unsigned seed, bool verify, const setting* s) {
  sim_start(FAMILY, nullptr);
  link_set_backoff_unit(BACKOFF_UNIT);
  for (int a = 0; a < EE_CELLS; a++) sim_mon().ee[a] = static_cast<uint16_t>(start_cell(a));
  sim_set_seed(seed);
  if (s) {
    sim_mon().faults.flip_to_monitor = s->to_monitor;
    sim_mon().faults.flip_to_pc = s->to_pc;
  }
  if (verify)
    link_verify_all(ee_write_checks, ee_write_check_count, measured_reads, measured_read_count);
  else
    link_verify_all(nullptr, 0, nullptr, 0);
  write_image_file("l.usp");
  if (std::getenv("BENCH_TRACE")) link_trace(stderr);
  bench_terminal t;
  t.type(k.keys(seed));
  k.run();
}

// The EEPROM a plain run on a clean link leaves, and its clock periods.
struct reference {
  std::vector<unsigned> ee;
  uint64_t periods;
};

reference reference_run(const kind& k) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    temp_workdir dir;
    run_once(k, 1, false, nullptr);
    std::vector<unsigned> ee = eeprom();
    uint64_t periods = sim_clock_periods();
    if (write(fds[1], &periods, sizeof periods) < 0 || write(fds[1], ee.data(), ee.size() * sizeof ee[0]) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  reference r{std::vector<unsigned>(EE_CELLS), 0};
  FILE* in = fdopen(fds[0], "r");
  if (std::fread(&r.periods, sizeof r.periods, 1, in) != 1 ||
      std::fread(r.ee.data(), sizeof r.ee[0], r.ee.size(), in) != r.ee.size()) {
    std::fprintf(stderr, "%s: the reference run of %s failed\n", PROGRAM, k.name);
    std::exit(1);
  }
  std::fclose(in);
  waitpid(pid, nullptr, 0);
  return r;
}

struct tally {
  long runs = 0, wrong = 0, wrong_reported = 0, reported = 0, broken = 0;
  long timed = 0;
  double periods = 0;  // of the runs without a report
  std::vector<unsigned long long> wrong_seeds;
};

}  // namespace

int main(int argc, char** argv) {
  long seeds = argc > 1 ? std::atol(argv[1]) : 1000;
  int jobs = argc > 2 ? std::atoi(argv[2]) : 6;
  unsigned first = argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 1;
  // Only one kind ("menu store") and one setting (1 to 5), when given.
  const char* only_kind = argc > 4 ? argv[4] : nullptr;
  int only_setting = argc > 5 ? std::atoi(argv[5]) : 0;
  if (seeds < 1 || jobs < 1) {
    std::fprintf(stderr, "usage: %s [SEEDS [JOBS [FIRST_SEED [KIND [SETTING]]]]]\n", argv[0]);
    return 2;
  }
  reference refs[KINDS];
  for (int k = 0; k < KINDS; k++) refs[k] = reference_run(kinds[k]);

  int fds[2];
  if (pipe(fds) != 0) return 1;
  record_fd = fds[1];
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  std::map<int, std::pair<int, int>> running;  // pid: kind, setting
  tally tallies[KINDS][SETTINGS];
  auto take_records = [&] {
    record r;
    while (read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
      auto it = running.find(r.pid);
      if (it == running.end()) continue;
      tally& t = tallies[it->second.first][it->second.second];
      t.runs++;
      if (r.reported) t.reported++;
      if (r.outcome == WRONG) {
        (r.reported ? t.wrong_reported : t.wrong)++;
        t.wrong_seeds.push_back(r.seed);
      }
      if (r.outcome == BROKEN) t.broken++;
      if (r.outcome != BROKEN && !r.reported) {
        t.periods += static_cast<double>(r.periods);
        t.timed++;
      }
      it->second.first = -1;  // recorded
    }
  };
  auto reap = [&](bool wait) {
    int status = 0;
    pid_t pid = waitpid(-1, &status, wait ? 0 : WNOHANG);
    if (pid <= 0) return false;
    take_records();
    auto it = running.find(pid);
    if (it != running.end()) {
      if (it->second.first >= 0) tallies[it->second.first][it->second.second].broken++;  // died unrecorded
      running.erase(it);
    }
    return true;
  };
  auto chosen = [&](int k, int s) {
    return (!only_kind || !*only_kind || std::strcmp(only_kind, kinds[k].name) == 0) &&
           (!only_setting || only_setting == s + 1);
  };
  for (int k = 0; k < KINDS; k++)
    for (int s = 0; s < SETTINGS; s++)
      for (long i = 0; i < seeds && chosen(k, s); i++) {
        while (static_cast<int>(running.size()) >= jobs) reap(true);
        unsigned seed = first + static_cast<unsigned>(i);
        pid_t pid = fork();
        if (pid == 0) {
          close(fds[0]);
          temp_workdir dir;
          const kind& kd = kinds[k];
          run_once(kd, seed, true, &settings[s]);
          std::vector<unsigned> want = refs[k].ee;
          if (!kd.by_reference) {
            for (int a = 0; a < EE_CELLS; a++) want[a] = start_cell(a);
            kd.expect(seed, want);
          }
          bool right = eeprom() == want && (!kd.saves || saved_image_right());
          if (!right && std::getenv("BENCH_DEBUG")) {
            std::vector<unsigned> now = eeprom();
            for (int a = 0; a < EE_CELLS; a++)
              if (now[a] != want[a]) std::fprintf(stderr, "seed %u %s: %03x holds %x, not %x\n", seed, kd.name, a, now[a], want[a]);
          }
          finish(right ? RIGHT : WRONG);
        }
        running[pid] = {k, s};
      }
  while (!running.empty()) reap(true);

  std::printf("%s with --verify, %ld seeds (%u to %ld) per kind and setting\n", PROGRAM, seeds, first,
              static_cast<long>(first) + seeds - 1);
  std::printf("  wrong: runs without a link report (status 0 for a line command) that left wrong data;\n"
              "  reported: runs with a link report, carried on after it; wrong after: of these, wrong data;\n"
              "  time: clock periods of a run without a report against the same operation plain on a clean link\n");
  std::printf("%-12s %-17s %6s %6s %9s %12s %8s\n", "kind", "bits flipped", "runs", "wrong", "reported", "wrong after",
              "time");
  int status = 0;
  for (int k = 0; k < KINDS; k++)
    for (int s = 0; s < SETTINGS; s++) {
      if (!chosen(k, s)) continue;
      const tally& t = tallies[k][s];
      std::printf("%-12s %-17s %6ld %6ld %9ld %12ld", kinds[k].name, settings[s].name, t.runs, t.wrong, t.reported,
                  t.wrong_reported);
      if (t.timed > 0)
        std::printf(" %8.2f", t.periods / t.timed / static_cast<double>(refs[k].periods));
      else
        std::printf(" %8s", "-");  // every run reported
      if (t.broken) std::printf("   %ld runs broke off", t.broken);
      if (!t.wrong_seeds.empty()) {
        std::printf("   wrong at seed");
        for (std::size_t i = 0; i < t.wrong_seeds.size() && i < 8; i++) std::printf(" %llu", t.wrong_seeds[i]);
      }
      std::printf("\n");
      std::fflush(stdout);
      if (t.wrong || t.wrong_reported || t.broken) status = 1;
    }
  return status;
}
