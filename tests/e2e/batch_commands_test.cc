// The command-line commands of both programs against the simulated
// monitor: run with pipes on all three standard streams, as a station
// script runs them, and in a pseudo-terminal where the progress line and
// the menus' own save come in.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

extern char** environ;

namespace {

// One run of a program with its standard streams on pipes.
struct piped_run {
  bool ended = false;
  bool signalled = false;
  int status = -1;  // exit status, or the signal
  std::string out, err;
  double seconds = 0;
};

// Where the program's standard output goes.
enum out_to { OUT_PIPE, OUT_FULL_DISK, OUT_CLOSED };

// Starts `program` in `dir`, feeds it `input` and closes its standard
// input, and collects both outputs until it ends. `while_running` (when
// given) is called once, 300 ms after the start.
piped_run run_piped(const std::string& dir, const char* program, const std::vector<std::string>& args,
                    const std::string& input = "", void (*while_running)(pid_t) = nullptr,
                    out_to out_place = OUT_PIPE) {
  piped_run r;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe";
    return r;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  if (out_place == OUT_PIPE) posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  if (out_place == OUT_FULL_DISK) posix_spawn_file_actions_addopen(&fa, 1, "/dev/full", O_WRONLY, 0);
  if (out_place == OUT_CLOSED) posix_spawn_file_actions_addclose(&fa, 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    ADD_FAILURE() << "posix_spawn " << program << ": " << rc;
    return r;
  }
  if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    ADD_FAILURE() << "input not written";
  close(in[1]);
  bool poked = while_running == nullptr;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  int open = 2;
  if (out_place != OUT_PIPE) {
    close(out[0]);
    fds[0].fd = -1;
    open = 1;
  }
  while (open > 0) {
    if (std::chrono::steady_clock::now() - start > 50s) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << program << " still running after 50 s";
      break;
    }
    int p = poll(fds, 2, 100);
    if (!poked && std::chrono::steady_clock::now() - start > 300ms) {
      while_running(pid);
      poked = true;
    }
    if (p <= 0) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        open--;
      }
    }
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.ended = WIFEXITED(ws) || WIFSIGNALED(ws);
  r.signalled = WIFSIGNALED(ws);
  r.status = r.signalled ? WTERMSIG(ws) : WEXITSTATUS(ws);
  return r;
}

std::string describe(const piped_run& r) {
  std::ostringstream s;
  s << (r.signalled ? "signal " : "status ") << r.status << " after " << r.seconds << " s\n--- stdout\n"
    << r.out << "--- stderr\n" << r.err;
  return s.str();
}

// What differs between the programs for their images.
struct program_case {
  const char* name;
  const char* path;
  const char* state_file;
  int count;     // values in an image
  int per_row;   // values a row of the file
  int width;     // a value's field
  unsigned max;  // the largest value a cell holds
  int ee_cells;  // cells in the monitor's EEPROM, all of them in a backup
  const char* family;
};

void PrintTo(const program_case& c, std::ostream* os) { *os << c.name; }

const program_case programs[] = {
    {"kq5adj", KQ5ADJ_PATH, "kq5sim.txt", 512, 8, 4, 0xFFFF, 512, "kq5"},
    {"p4nadj", P4NADJ_PATH, "p4nsim.txt", 512, 16, 2, 0xFF, 768, "p4n"},
};

unsigned pattern(const program_case& c, int a, unsigned salt = 0) {
  return (static_cast<unsigned>(a) * 0x9E37u + 0x4B1Du + salt) & c.max;
}

// An image file as the stations write it: CR LF before every row, each
// value in its field after a blank.
std::string image_text(const program_case& c, const std::vector<unsigned>& values) {
  std::string s;
  for (std::size_t a = 0; a < values.size(); a++) {
    if (a % c.per_row == 0) s += "\r\n";
    char buf[16];
    std::snprintf(buf, sizeof buf, " %*x", c.width, values[a]);
    s += buf;
  }
  return s;
}

std::vector<unsigned> pattern_values(const program_case& c, unsigned salt = 0) {
  std::vector<unsigned> v;
  for (int a = 0; a < c.count; a++) v.push_back(pattern(c, a, salt));
  return v;
}

std::vector<int> state_ee(const e2e_terminal& t, const program_case& c) {
  return e2e_state_cells(t.read_file(c.state_file), "ee", c.count);
}

class Commands : public ::testing::TestWithParam<program_case> {
 protected:
  e2e_terminal t;
  piped_run run(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> all = {"--sim"};
    all.insert(all.end(), args.begin(), args.end());
    return run_piped(t.dir(), GetParam().path, all, input);
  }
  // The name memory file of the menus is left alone by the commands.
  void expect_no_name_memory() {
    EXPECT_FALSE(t.has_file("KQ5adj.usp"));
    EXPECT_FALSE(t.has_file("P4Nadj.usp"));
  }
};

TEST_P(Commands, SaveWritesWhatTheMenusSaveWrites) {
  const program_case& c = GetParam();
  // The menu's save first, of the simulator's factory-fresh EEPROM.
  bool p4n = std::string(c.name) == "p4nadj";
  if (p4n) {
    e2e_p4n_timings(t);
  } else {
    e2e_kq5_timings(t);
    t.write_file("menuptr.usp", "6\r\n");
  }
  ASSERT_TRUE(t.start(c.path, {"--sim"}));
  ASSERT_TRUE(t.wait_text("MAIN MENU"));
  if (p4n) {
    // From "2) Adjust VSR" to "6) Save data to FILE".
    ASSERT_TRUE(t.wait_reverse(4, 1, 25));
    ASSERT_TRUE(t.wait_key_mode());
    t.key_up();
    ASSERT_TRUE(t.wait_reverse(3, 1, 25));
    t.key_right();
    ASSERT_TRUE(t.wait_reverse(3, 41, 25));
  } else {
    ASSERT_TRUE(t.wait_reverse(4, 41, 25));
  }
  ASSERT_TRUE(t.wait_key_mode());
  t.key_enter();
  ASSERT_TRUE(t.wait_text("EEPROM -> FILE NAME"));
  ASSERT_TRUE(t.wait_line_mode());
  t.type("menu.usp\r");
  ASSERT_TRUE(t.wait_for([&] { return t.has_file("menu.usp"); }, "the menu's save", 30000ms));
  ASSERT_TRUE(t.wait_key_mode(30000ms));
  t.type("e");
  ASSERT_TRUE(t.wait_exit_status(0));
  std::string menu = t.read_file("menu.usp");
  std::filesystem::remove(t.path("P4Nadj.usp"));
  std::filesystem::remove(t.path("KQ5adj.usp"));

  piped_run r = run({"--save", "cmd.usp", "--save", "-"});
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 0) << describe(r);
  EXPECT_EQ(r.err, "");  // not a terminal: no progress line
  ASSERT_EQ(menu.size(), static_cast<std::size_t>(c.count / c.per_row * (2 + c.per_row * (c.width + 1))));
  EXPECT_EQ(t.read_file("cmd.usp"), menu);
  EXPECT_EQ(r.out, menu);
  expect_no_name_memory();
}

TEST_P(Commands, LoadThenCompareAndOneDifference) {
  const program_case& c = GetParam();
  std::vector<unsigned> image = pattern_values(c);
  t.write_file("ref.usp", image_text(c, image));
  piped_run r = run({"--load", "ref.usp", "--compare", "ref.usp"});
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 0) << describe(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ref.usp: 0 of 512 cells differ\n");
  std::vector<int> ee = state_ee(t, c);
  for (int a = 0; a < c.count; a++) ASSERT_EQ(ee[a], static_cast<int>(image[a])) << "cell " << a;

  // One value changed: one line naming the address and both values, the
  // count on standard error; the commands after it still run.
  std::vector<unsigned> changed = image;
  changed[0x2a] ^= 0x11;
  t.write_file("one.usp", image_text(c, changed));
  r = run({"--compare", "one.usp", "--compare", "-"}, image_text(c, image));
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 1) << describe(r);
  char line[80];
  std::snprintf(line, sizeof line, "AD:  2a  FILE: %4x    EEPROM: %4x\n", changed[0x2a], image[0x2a]);
  EXPECT_EQ(r.out, line);
  EXPECT_EQ(r.err, "one.usp: 1 of 512 cells differ\nstandard input: 0 of 512 cells differ\n");

  // The same through standard input into the monitor.
  std::vector<unsigned> other = pattern_values(c, 0x1234);
  r = run({"--load", "-", "--save", "back.usp"}, image_text(c, other));
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 0) << describe(r);
  EXPECT_EQ(t.read_file("back.usp"), image_text(c, other));
  expect_no_name_memory();
}

TEST_P(Commands, ABadFileWritesNothing) {
  const program_case& c = GetParam();
  std::vector<unsigned> values = pattern_values(c);
  struct bad_case {
    const char* what;
    std::string text;
    const char* reason;
  };
  std::vector<unsigned> too_wide = values;
  too_wide[100] = 0x10000;
  std::vector<bad_case> cases = {
      {"one value short", image_text(c, std::vector<unsigned>(values.begin(), values.end() - 1)),
       ": bad.usp: not an EEPROM image"},
      {"a value beyond 16 bits", image_text(c, too_wide), ": bad.usp: not an EEPROM image"},
  };
  if (c.max == 0xFF) {
    // A kq5adj image given to p4nadj: words where its cells hold bytes.
    std::vector<unsigned> words = values;
    words[0x64] = 0x1a5;
    cases.push_back({"a word in a byte's place", image_text(c, words),
                     ": bad.usp: not an image of this program: the value 1a5 at 64 does not fit a byte (0 to ff)"});
  }
  ASSERT_EQ(run({"--info"}).status, 0);  // the state file, as the simulator starts
  std::vector<int> before = state_ee(t, c);
  for (const bad_case& b : cases) {
    t.write_file("bad.usp", b.text);
    piped_run r = run({"--load", "bad.usp", "--info"});
    EXPECT_TRUE(r.ended && !r.signalled && r.status == 4) << b.what << "\n" << describe(r);
    EXPECT_EQ(r.err.rfind(std::string(c.name) + b.reason, 0), 0u) << b.what << "\n" << describe(r);
    EXPECT_EQ(r.out, "") << "the run stops at the bad file";
    EXPECT_EQ(state_ee(t, c), before) << b.what;
  }
  piped_run r = run({"--load", "missing.usp"});
  EXPECT_TRUE(r.ended && r.status == 4) << describe(r);
  EXPECT_EQ(r.err, std::string(c.name) + ": missing.usp: cannot open: No such file or directory\n");
  EXPECT_EQ(state_ee(t, c), before);
}

TEST_P(Commands, AnUnpluggedAdapterEndsTheRunWithStatus3) {
  const program_case& c = GetParam();
  e2e_sim_control(t).set("unplugged", "on");
  t.write_file("old.usp", "older image");
  piped_run r = run({"--save", "old.usp", "--info"});
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 3) << describe(r);
  EXPECT_LT(r.seconds, 3.0);
  EXPECT_EQ(r.err, std::string(c.name) + ": rdt: time out 0\n");
  EXPECT_EQ(r.out, "") << "--info does not run after it";
  EXPECT_EQ(t.read_file("old.usp"), "older image");
  for (const auto& e : std::filesystem::directory_iterator(t.dir()))
    EXPECT_EQ(e.path().filename().string().find("old.usp.tmp"), std::string::npos) << e.path();
}

// A file that could not be used ends the run with this status.
constexpr int FILE_STATUS = 4;

std::vector<unsigned> start_cells(const program_case& c) {
  std::vector<unsigned> cells;
  for (int a = 0; a < c.ee_cells; a++) cells.push_back(e2e_start_cell(a, c.max));
  return cells;
}

// The EEPROM writes of a run's trace.
int traced_writes(const std::string& trace) {
  int writes = 0;
  for (std::size_t at = 0; (at = trace.find("write ", at)) != std::string::npos; at++)
    if (at == 0 || trace[at - 1] == '\n') writes++;
  return writes;
}

// A backup holds every cell, the restore puts every one back, and writes
// only those that differ.
TEST_P(Commands, ABackupPutsBackEveryCell) {
  const program_case& c = GetParam();
  const std::vector<unsigned> cells = start_cells(c);
  t.write_file(c.state_file, e2e_state_text(c.family, cells));
  piped_run r = run({"--backup", "held.bak", "--backup", "-"});
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 0) << describe(r);
  EXPECT_EQ(t.read_file("held.bak"), r.out);
  char title[64];
  std::snprintf(title, sizeof title, "%s EEPROM backup, %d cells of %d bits\n", c.name, c.ee_cells, c.width * 4);
  EXPECT_EQ(r.out.rfind(title, 0), 0u) << r.out.substr(0, 80);

  // Every cell changed but a few.
  std::vector<unsigned> other;
  for (int a = 0; a < c.ee_cells; a++) other.push_back(a % 100 == 7 ? cells[a] : e2e_loaded_cell(a, c.max));
  int differing = 0;
  for (int a = 0; a < c.ee_cells; a++) differing += other[a] != cells[a];
  t.write_file(c.state_file, e2e_state_text(c.family, other));
  r = run({"--trace", "trace.txt", "--restore", "held.bak"});
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 0) << describe(r);
  EXPECT_EQ(r.out, "");
  std::vector<int> ee = e2e_state_cells(t.read_file(c.state_file), "ee", c.ee_cells);
  for (int a = 0; a < c.ee_cells; a++) ASSERT_EQ(ee[a], static_cast<int>(cells[a])) << "cell " << a;
  EXPECT_EQ(traced_writes(t.read_file("trace.txt")), differing);

  // Through standard input, unverified, onto an EEPROM that holds it: no write.
  std::filesystem::remove(t.path("trace.txt"));
  r = run({"--no-verify", "--trace", "trace.txt", "--restore", "-"}, t.read_file("held.bak"));
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 0) << describe(r);
  EXPECT_EQ(traced_writes(t.read_file("trace.txt")), 0);
  expect_no_name_memory();
}

// The snapshot's names are a documented interface: pinned here, in order.
const char KQ5_INFO_NAMES[] =
    "fh_khz fh_count fv_hz fv_count hosc_khz hosc_count hs_polarity vs_polarity vga h_osc v_osc h_drive h_out "
    "h_size v_size h_posi v_posi h_cent v_pcc center corner balance trapezoid parallelogram v_lin_s eht abl g1 g2 "
    "h_daf_gain v_daf_gain h_daf_posi v_daf_posi contrast brightness sub_contrast_r sub_contrast_g sub_contrast_b "
    "low_light_r low_light_g low_light_b colour sync_on video_level power signal preset_point id_data version "
    "error_code error_fh_under error_fh_over error_fv_under error_fv_over error_hosc_over error_eeprom_rw "
    "error_eeprom_power_on";
const char P4N_INFO_NAMES[] =
    "fh_khz fh_count fh_count_polarity fv_hz fv_count fv_count_polarity hs_polarity vs_polarity h_position v_size volume parallelogram trapezoid "
    "v_pcc_balance v_pcc v_position h_duty v_lin_c abl v_lin_s tilt h_size h_outb contrast brightness "
    "sub_contrast_r sub_contrast_g sub_contrast_b low_light_r low_light_g low_light_b colour video_level power "
    "signal preset_number preset_point id_data version error_code error_fh_under error_fh_over error_fv_under "
    "error_fv_over error_eeprom_rw error_eeprom_power_on";

// The lines of --info: the names in order, and each one's value.
std::map<std::string, std::string> info_values(const std::string& out, std::string* names) {
  std::istringstream lines(out);
  std::map<std::string, std::string> value;
  for (std::string line; std::getline(lines, line);) {
    std::size_t colon = line.find(": ");
    EXPECT_NE(colon, std::string::npos) << line;
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), v = line.substr(colon + 2);
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos) << line;
    EXPECT_TRUE(!v.empty() && v.find_first_of(" \t") == std::string::npos) << line;
    *names += (names->empty() ? "" : " ") + name;
    value[name] = v;
  }
  return value;
}

TEST_P(Commands, InfoIsOneNameValueLineEach) {
  const program_case& c = GetParam();
  bool p4n = std::string(c.name) == "p4nadj";
  // Every register its own value, 0x10 plus its number; the colour 6550K,
  // the video level 1.0 Vpp (and on a KQ5 sync on green).
  std::string state = p4n ? "family p4n\nmode 0104\ndac 00" : "family kq5\nmode 0310\ndac 00";
  for (int r = 0; r < (p4n ? 26 : 0x26); r++) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02x", 0x10 + r);
    state += buf;
  }
  t.write_file(c.state_file, state + "\n");
  piped_run r = run({"--info"});
  ASSERT_TRUE(r.ended && r.status == 0) << describe(r);
  std::string names;
  std::map<std::string, std::string> value = info_values(r.out, &names);
  EXPECT_EQ(names, p4n ? P4N_INFO_NAMES : KQ5_INFO_NAMES);
  EXPECT_EQ(value["colour"], "6550K");
  EXPECT_EQ(value["video_level"], "1.0Vpp");
  EXPECT_EQ(value["fh_khz"], "31.5");
  if (p4n) {
    EXPECT_EQ(value["h_position"], "10");  // register 0
    EXPECT_EQ(value["tilt"], "1f");        // register 15
    EXPECT_EQ(value["contrast"], "25");    // register 21
  } else {
    EXPECT_EQ(value["sync_on"], "Green");
    EXPECT_EQ(value["h_osc"], "2120");  // registers 0x11 (high) and 0x10
    EXPECT_EQ(value["contrast"], "15");  // register 0x05
    EXPECT_EQ(value["eht"], "33");       // register 0x23
  }
}

// The version screen's figures, and the counts as counts: a 20 kHz, 40 Hz
// signal (both below range), horizontal sync positive, and an EEPROM
// read/write error.
TEST_P(Commands, InfoGivesTheMonitorsIdentityAndCounts) {
  const program_case& c = GetParam();
  bool p4n = std::string(c.name) == "p4nadj";
  e2e_sim_control control(t);
  control.set("signal", "20 40 +-");
  control.set("ee-rw-error", "on");
  piped_run r = run({"--info"});
  ASSERT_TRUE(r.ended && r.status == 0) << describe(r);
  std::string names;
  std::map<std::string, std::string> value = info_values(r.out, &names);
  EXPECT_EQ(value["id_data"], p4n ? "250c" : "2517");
  EXPECT_EQ(value["version"], p4n ? "1.2" : "23");
  EXPECT_EQ(value["error_code"], "25");
  for (const char* yes : {"error_fh_under", "error_fv_under", "error_eeprom_rw"}) EXPECT_EQ(value[yes], "yes") << yes;
  for (const char* no : {"error_fh_over", "error_fv_over", "error_eeprom_power_on"}) EXPECT_EQ(value[no], "no") << no;
  EXPECT_EQ(value.count("error_hosc_over"), p4n ? 0u : 1u);
  EXPECT_EQ(value["fh_khz"], "20.0");
  // p4nadj's count words carry the sync's polarity in bit 15.
  EXPECT_EQ(value["fh_count"], p4n ? "12800" : "5000");
  EXPECT_EQ(value["fv_count"], "25000");
  if (p4n) {
    EXPECT_EQ(value["fh_count_polarity"], "+");
    EXPECT_EQ(value["fv_count_polarity"], "-");
  }
}

// Each exit status for what ended the run: a script tells a monitor that
// differs from a station that is broken.
TEST_P(Commands, EachStatusSaysWhatEndedTheRun) {
  const program_case& c = GetParam();
  t.write_file("other.usp", image_text(c, pattern_values(c, 0x55)));
  struct status_case {
    std::vector<std::string> args;
    int status;
    const char* said;  // the start of standard error's last line
  };
  const std::string name = c.name;
  const status_case cases[] = {
      {{"--sim", "--info"}, 0, ""},
      {{"--sim", "--compare", "other.usp", "--info"}, 1, "other.usp: "},
      {{"--sim", "--read", "zz"}, 2, "Try "},
      {{"--sim", "--compare", "missing.usp", "--info"}, 4, ": missing.usp: cannot open"},
      {{"--sim", "--sim-state", "no/such/dir/state.txt", "--info"}, 5, ": no/such/dir/state.txt: cannot keep"},
      {{"--port", "/dev/no-such-port", "--info"}, 5, ": /dev/no-such-port: cannot open"},
      {{"--check-port", "--port", "/dev/no-such-port"}, 5, ": /dev/no-such-port: cannot open"},
  };
  for (const status_case& sc : cases) {
    piped_run r = run_piped(t.dir(), c.path, sc.args);
    EXPECT_TRUE(r.ended && !r.signalled && r.status == sc.status) << sc.args[1] << "\n" << describe(r);
    std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    if (r.err.find('\n') == r.err.size() - 1) last = r.err;
    std::string said = sc.said;
    if (!said.empty() && said[0] == ':') said = name + said;
    EXPECT_EQ(last.rfind(said, 0), 0u) << sc.args[1] << "\n" << describe(r);
  }
  // The simulated monitor in use by another program.
  ASSERT_TRUE(t.start(c.path, {"--sim"}));
  ASSERT_TRUE(t.wait_text("Hit return key"));  // its first screen, the simulator started
  piped_run r = run({"--info"});
  EXPECT_TRUE(r.ended && !r.signalled && r.status == 5) << describe(r);
  EXPECT_NE(r.err.find("in use"), std::string::npos) << describe(r);
  EXPECT_EQ(r.out, "");
}

// An output that cannot be written ends the run with status 4, naming it:
// every command's output on a full disk, and the trace.
TEST_P(Commands, AnOutputThatCannotBeWrittenEndsTheRun) {
  const program_case& c = GetParam();
  t.write_file("other.usp", image_text(c, pattern_values(c, 0x55)));
  const std::vector<std::string> outputs[] = {
      {"--info"}, {"--read", "10"}, {"--dump"}, {"--save", "-"}, {"--compare", "other.usp"},
  };
  ASSERT_EQ(run({"--info"}).status, 0);  // the state file, as the simulator starts
  const unsigned before = e2e_state_ee(t, c.state_file, 0x10);
  char write[16];
  std::snprintf(write, sizeof write, "10=%x", before ^ 1);
  for (const auto& o : outputs) {
    std::vector<std::string> args = {"--sim"};
    args.insert(args.end(), o.begin(), o.end());
    args.insert(args.end(), {"--write", write});
    piped_run r = run_piped(t.dir(), c.path, args, "", nullptr, OUT_FULL_DISK);
    EXPECT_TRUE(r.ended && !r.signalled && r.status == 4) << o[0] << "\n" << describe(r);
    EXPECT_NE(r.err.find(std::string(c.name) + ": standard output: write error: No space left on device\n"),
              std::string::npos)
        << o[0] << "\n" << describe(r);
    EXPECT_EQ(e2e_state_ee(t, c.state_file, 0x10), before) << o[0] << ": the run stops there";
  }
  // The trace's first line is lost at the first frame: the run ends after
  // the command under way.
  piped_run r = run({"--trace", "/dev/full", "--write", write, "--info"});
  EXPECT_TRUE(r.ended && r.status == 4) << describe(r);
  EXPECT_EQ(r.err, std::string(c.name) + ": trace: cut off here: No space left on device\n");
  EXPECT_EQ(r.out, "");
  for (const char* alone : {"--help", "--list-ports"}) {
    r = run_piped(t.dir(), c.path, {alone}, "", nullptr, OUT_FULL_DISK);
    EXPECT_TRUE(r.ended && r.status == 4) << alone << "\n" << describe(r);
  }
  // A save that cannot even begin says what stands under the name.
  t.write_file("kept.usp", "older image");
  std::filesystem::permissions(t.path("kept.usp"), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
  std::filesystem::create_directory(t.path("dir.usp"));
  const struct {
    const char* name;
    const char* reason;
  } refusals[] = {
      {"/dev/full", "not a regular file that may be written"},
      {"kept.usp", "the file is write-protected; it was left as it was"},
      {"dir.usp", "a directory of that name is there"},
  };
  for (const auto& f : refusals) {
    r = run({"--save", f.name});
    EXPECT_TRUE(r.ended && r.status == 4) << describe(r);
    EXPECT_EQ(r.err, std::string(c.name) + ": " + f.name + ": cannot create: " + f.reason + "\n");
  }
  EXPECT_EQ(t.read_file("kept.usp"), "older image");
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Commands, ::testing::ValuesIn(programs),
                         [](const ::testing::TestParamInfo<program_case>& i) { return i.param.name; });

// One cell written and read as the program's own stores do (a byte of
// p4nadj, a word of kq5adj), and the listing of all cells, which holds
// the image's values where the image has them.
TEST_P(Commands, CellsWrittenReadAndListed) {
  const program_case& c = GetParam();
  bool p4n = std::string(c.name) == "p4nadj";
  const unsigned address = p4n ? 0x2c4 : 0x1a5, value = p4n ? 0x34 : 0xbeef;
  const int cells = p4n ? 768 : 512;
  piped_run r = run({"--write", p4n ? "2c4=34" : "1A5=BEEF", "--read", p4n ? "2c4" : "0x1a5", "--write", "3=0",
                     "--read", "3", "--save", "img.usp", "--dump"});
  ASSERT_TRUE(r.ended && r.status == 0) << describe(r);
  EXPECT_EQ(e2e_state_ee(t, c.state_file, address), value);
  std::istringstream out(r.out);
  std::vector<std::string> lines;
  for (std::string l; std::getline(out, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u + 2u + cells / c.per_row) << r.out;  // two reads, header, rule, the rows
  EXPECT_EQ(lines[0], p4n ? "34" : "beef");
  EXPECT_EQ(lines[1], p4n ? "00" : "0000");
  std::istringstream saved(t.read_file("img.usp"));
  const std::size_t label = p4n ? 4 : 5;
  for (int row = 0; row < cells / c.per_row; row++) {
    const std::string& l = lines[4 + row];
    ASSERT_EQ(l.size(), label + c.per_row * (c.width + 1)) << l;
    char head[8];
    std::snprintf(head, sizeof head, "%3x|", row * c.per_row);
    EXPECT_EQ(l.substr(0, 4), head);
    for (int i = 0; i < c.per_row; i++) {
      unsigned listed = std::stoul(l.substr(label + i * (c.width + 1), c.width + 1), nullptr, 16);
      int a = row * c.per_row + i;
      if (a == static_cast<int>(address)) {
        EXPECT_EQ(listed, value);
      }
      unsigned in_image = 0;
      if (a < c.count && (saved >> std::hex >> in_image)) {
        EXPECT_EQ(listed, in_image) << "cell " << a;
      }
    }
  }
}

// Refused before anything is sent: no trace, no simulator started.
TEST(CommandLine, WhatIsRefused) {
  e2e_terminal t;
  struct refused {
    const char* program;
    std::vector<std::string> args;
    const char* message;
  };
  const char* const P = P4NADJ_PATH;
  const char* const K = KQ5ADJ_PATH;
  const refused cases[] = {
      {P, {"--write", "300=1"}, "p4nadj: --write: '300=1': the address must be hexadecimal, 0 to 2ff\n"},
      {P, {"--write", "2c4=100"}, "p4nadj: --write: '2c4=100': the value must be hexadecimal, 0 to ff\n"},
      {K, {"--write", "200=1"}, "kq5adj: --write: '200=1': the address must be hexadecimal, 0 to 1ff\n"},
      {K, {"--write", "1ff=10000"}, "kq5adj: --write: '1ff=10000': the value must be hexadecimal, 0 to ffff\n"},
      {P, {"--write", "2c4"}, "p4nadj: --write: '2c4': give ADDR=VALUE, both hexadecimal\n"},
      {P, {"--read", "-1"}, "p4nadj: --read: '-1': the address must be hexadecimal, 0 to 2ff\n"},
      {P, {"--read", "2g"}, "p4nadj: --read: '2g': the address must be hexadecimal, 0 to 2ff\n"},
      {K, {"--read", "0x0x1a5"}, "kq5adj: --read: '0x0x1a5': the address must be hexadecimal, 0 to 1ff\n"},
      {P, {"--read"}, "p4nadj: option '--read' needs an argument\n"},
      {K, {"--dump", "--dump"}, "kq5adj: --dump given twice\n"},
      {P, {"--info", "--info"}, "p4nadj: --info given twice\n"},
      {P, {"--save", "a.usp", "--save", "a.usp"}, "p4nadj: --save given twice\n"},
      {P, {"--load", "-", "--compare", "-"}, "p4nadj: --compare -: standard input serves one command only\n"},
      // The image on standard output is all that goes there.
      {K, {"--save", "-", "--info"}, "kq5adj: --save -: standard output carries its data alone; --info may not write there too\n"},
      {P, {"--read", "10", "--save", "-"}, "p4nadj: --save -: standard output carries its data alone; --read may not write there too\n"},
      {K, {"--compare", "a.usp", "--save", "-"}, "kq5adj: --save -: standard output carries its data alone; --compare may not write there too\n"},
      {P, {"--backup", "-", "--dump"}, "p4nadj: --backup -: standard output carries its data alone; --dump may not write there too\n"},
      {P, {"--list-ports"}, "p4nadj: --list-ports runs alone; give the commands in a run of their own\n"},
      {K, {"--check-port"}, "kq5adj: --check-port runs alone; give the commands in a run of their own\n"},
      {P, {"--check-port", "--list-ports"}, "p4nadj: --check-port and --list-ports exclude each other\n"},
  };
  for (const refused& c : cases) {
    std::vector<std::string> args = {"--sim", "--trace", "trace.txt", "--write", "10=1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    piped_run r = run_piped(t.dir(), c.program, args);
    EXPECT_TRUE(r.ended && r.status == 2) << c.message << describe(r);
    std::string name = c.program == P ? "p4nadj" : "kq5adj";
    EXPECT_EQ(r.err, std::string(c.message) + "Try '" + name + " --help'.\n") << c.args[0];
    EXPECT_FALSE(t.has_file("trace.txt")) << c.args[0];
    EXPECT_FALSE(t.has_file("p4nsim.txt")) << c.args[0];
    EXPECT_FALSE(t.has_file("kq5sim.txt")) << c.args[0];
  }
  // Without commands too.
  piped_run r = run_piped(t.dir(), P, {"--check-port", "--list-ports"});
  EXPECT_TRUE(r.ended && r.status == 2) << describe(r);
}

// Standard output closed at the start: no file the program opens takes
// its place, and a command that writes it is refused before anything is
// sent.
TEST(CommandRun, AClosedStandardOutputTakesNoFilesPlace) {
  e2e_terminal t;
  piped_run r = run_piped(t.dir(), P4NADJ_PATH, {"--sim", "--trace", "tr.txt", "--write", "10=1", "--read", "1a5"}, "",
                          nullptr, OUT_CLOSED);
  EXPECT_TRUE(r.ended && !r.signalled && r.status == 4) << describe(r);
  EXPECT_EQ(r.err, "p4nadj: standard output: closed when the program started; --read has nowhere to write\n");
  EXPECT_FALSE(t.has_file("tr.txt"));
  EXPECT_FALSE(t.has_file("p4nsim.txt"));
  // A run that writes only files goes on; the trace holds frames only.
  r = run_piped(t.dir(), KQ5ADJ_PATH, {"--sim", "--trace", "tr.txt", "--save", "img.usp"}, "", nullptr, OUT_CLOSED);
  EXPECT_TRUE(r.ended && !r.signalled && r.status == 0) << describe(r);
  EXPECT_EQ(t.read_file("img.usp").size(), 2688u);
  std::string trace = t.read_file("tr.txt");
  EXPECT_NE(trace, "");
  EXPECT_EQ(trace.find('\r'), std::string::npos) << "no image line in the trace";
  // What only prints has nowhere to print either.
  for (const char* only : {"--version", "--help", "--list-ports"}) {
    r = run_piped(t.dir(), P4NADJ_PATH, {only}, "", nullptr, OUT_CLOSED);
    EXPECT_TRUE(r.ended && !r.signalled && r.status == 4) << only << "\n" << describe(r);
    EXPECT_NE(r.err.find("standard output: closed when the program started"), std::string::npos) << describe(r);
  }
}

// A file name goes to standard error without the bytes that would act on
// the terminal.
TEST(CommandRun, FileNamesOnStandardErrorAreShownSafely) {
  e2e_terminal t;
  piped_run r = run_piped(t.dir(), KQ5ADJ_PATH, {"--sim", "--load", "a\x1b]2;TITLE\x07" "b.usp"});
  EXPECT_TRUE(r.ended && !r.signalled && r.status == 4) << describe(r);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << describe(r);
  EXPECT_EQ(r.err.find('\x07'), std::string::npos) << describe(r);
  EXPECT_NE(r.err.find("a?]2;TITLE?b.usp"), std::string::npos) << describe(r);
}

// What a station does before a load: a backup of every byte. A plain load
// cut short, with stray cells outside the image as a damaged write leaves
// them, and the restore gives back all 768 bytes. Another program's
// backup, or one cut short, is refused and nothing is sent.
TEST(P4nCommands, ABackupGivesBackAllBytesAfterALoadCutShort) {
  e2e_terminal t;
  const program_case& c = programs[1];
  const std::vector<unsigned> cells = start_cells(c);
  t.write_file(c.state_file, e2e_state_text(c.family, cells));
  piped_run r = run_piped(t.dir(), P4NADJ_PATH, {"--sim", "--backup", "held.bak"});
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 0) << describe(r);

  std::vector<unsigned> image;
  for (int a = 0; a < c.count; a++) image.push_back(e2e_loaded_cell(a, c.max));
  t.write_file("ref.usp", image_text(c, image));
  // At a bench adapter's pace (a load takes 2.5 s, a restore 4 s) in a
  // terminal of its own, ended by SIGTERM once its progress line has moved;
  // what it wrote there.
  auto cut_short = [&](const std::vector<std::string>& command, const std::string& progress) {
    e2e_terminal pty;
    std::vector<std::string> args = {"--sim-state", t.path(c.state_file), "--sim-clock", "10k"};
    args.insert(args.end(), command.begin(), command.end());
    EXPECT_TRUE(pty.start(P4NADJ_PATH, args));
    EXPECT_TRUE(pty.wait_text(progress + " [#"));
    pty.signal(SIGTERM);
    EXPECT_TRUE(pty.wait_exit_signal(SIGTERM));
    return pty.output();
  };
  std::string said = cut_short({"--no-verify", "--load", t.path("ref.usp")}, "ref.usp");
  EXPECT_NE(said.find("FILE -> EEPROM cut short: "), std::string::npos) << said;
  std::string state = t.read_file(c.state_file);
  for (const char* stray : {"ee 230", "ee 2a0"}) {
    std::size_t at = state.find(stray);
    ASSERT_NE(at, std::string::npos) << stray;
    state.replace(at + std::strlen(stray), 3, " 0");
  }
  t.write_file(c.state_file, state);
  std::vector<int> damaged = e2e_state_cells(state, "ee", c.ee_cells);
  ASSERT_NE(damaged[0x230], static_cast<int>(cells[0x230]));
  ASSERT_NE(damaged[0x2a0], static_cast<int>(cells[0x2a0]));

  // Refused whole, before anything is sent.
  ASSERT_EQ(run_piped(t.dir(), KQ5ADJ_PATH, {"--sim", "--backup", "kq5.bak"}).status, 0);
  const std::string held = t.read_file("held.bak");
  t.write_file("short.bak", held.substr(0, held.size() - 20));
  for (const char* file : {"kq5.bak", "short.bak"}) {
    r = run_piped(t.dir(), P4NADJ_PATH, {"--sim", "--trace", "refused.txt", "--restore", file});
    EXPECT_TRUE(r.ended && !r.signalled && r.status == FILE_STATUS) << file << "\n" << describe(r);
    EXPECT_EQ(r.err.rfind(std::string("p4nadj: ") + file + ": not restored: ", 0), 0u) << r.err;
    EXPECT_EQ(traced_writes(t.read_file("refused.txt")), 0) << file;
  }

  // A restore cut short says how far it got; run again, it finishes.
  said = cut_short({"--restore", t.path("held.bak")}, "held.bak");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(said, m, std::regex("p4nadj: EEPROM restore cut short: (\\d+) of 768 cells checked")))
      << said;
  if (!m.empty()) {
    EXPECT_LT(std::stoi(m[1]), 768);
  }
  r = run_piped(t.dir(), P4NADJ_PATH, {"--sim", "--restore", "held.bak"});
  ASSERT_TRUE(r.ended && !r.signalled && r.status == 0) << describe(r);
  std::vector<int> ee = e2e_state_cells(t.read_file(c.state_file), "ee", c.ee_cells);
  for (int a = 0; a < c.ee_cells; a++) ASSERT_EQ(ee[a], static_cast<int>(cells[a])) << "cell " << a;
}

// A command run reads back what it writes unless told not to; the trace
// shows the frames.
TEST(CommandRun, CommandsVerifyUnlessNoVerify) {
  e2e_terminal t;
  piped_run r = run_piped(t.dir(), P4NADJ_PATH, {"--sim", "--no-verify", "--trace", "plain.txt", "--write", "10=5"});
  ASSERT_TRUE(r.ended && r.status == 0) << describe(r);
  const std::string plain = t.read_file("plain.txt");
  EXPECT_EQ(plain.rfind("write 11 10 0005 ->", 0), 0u) << plain;
  EXPECT_EQ(plain.find('\n'), plain.size() - 1) << "one frame only:\n" << plain;
  r = run_piped(t.dir(), P4NADJ_PATH, {"--sim", "--trace", "checked.txt", "--write", "10=6"});
  ASSERT_TRUE(r.ended && r.status == 0) << describe(r);
  const std::string checked = t.read_file("checked.txt");
  std::size_t write = checked.find("write 11 10 0006 ->");
  ASSERT_NE(write, std::string::npos) << checked;
  EXPECT_EQ(checked.find("read  51 10 -> 06 00 06", write), checked.find('\n', write) + 1) << "read back";
  r = run_piped(t.dir(), P4NADJ_PATH, {"--sim", "--verify", "--no-verify", "--info"});
  EXPECT_TRUE(r.ended && r.status == 2) << describe(r);
}

TEST(CommandRun, ASignalEndsASaveAndKeepsTheOlderFile) {
  e2e_terminal t;
  t.write_file("old.usp", "older image");
  // 512 words at 10k clock periods a second take about three seconds.
  piped_run r = run_piped(t.dir(), KQ5ADJ_PATH, {"--sim", "--sim-clock", "10k", "--save", "old.usp"}, "",
                          [](pid_t pid) { kill(pid, SIGTERM); });
  ASSERT_TRUE(r.ended) << describe(r);
  EXPECT_TRUE(r.signalled && r.status == SIGTERM) << describe(r);
  EXPECT_LT(r.seconds, 2.0) << describe(r);
  EXPECT_EQ(t.read_file("old.usp"), "older image");
  for (const auto& e : std::filesystem::directory_iterator(t.dir()))
    EXPECT_EQ(e.path().filename().string().find("old.usp.tmp"), std::string::npos) << e.path();
}

// The draws of the progress line in what the program wrote: the percentage
// and the seconds of each.
struct progress_draw {
  int percent;
  double seconds;
};

std::vector<progress_draw> progress_draws(const std::string& output, const std::string& what) {
  std::vector<progress_draw> draws;
  for (std::size_t p = output.find("\r" + what + " ["); p != std::string::npos;
       p = output.find("\r" + what + " [", p + 1)) {
    std::size_t close = output.find("] ", p);
    progress_draw d{-1, -1};
    if (close != std::string::npos && std::sscanf(output.c_str() + close + 2, "%d%% %lfs", &d.percent, &d.seconds) == 2)
      draws.push_back(d);
  }
  return draws;
}

TEST(CommandRun, ProgressShowsOnATerminalOnly) {
  {
    e2e_terminal t;
    ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim", "--sim-clock", "50k", "--no-verify", "--save", "a.usp"}));
    ASSERT_TRUE(t.wait_exit_status(0, 30000ms));
    std::vector<progress_draw> draws = progress_draws(t.output(), "save a.usp");
    ASSERT_GE(draws.size(), 3u) << t.output();
    EXPECT_EQ(draws.front().percent, 0);
    EXPECT_EQ(draws.back().percent, 100);
    for (std::size_t i = 1; i < draws.size(); i++) EXPECT_GE(draws[i].percent, draws[i - 1].percent);
    // At most ten draws a second (the first and the last besides).
    EXPECT_LE(static_cast<double>(draws.size()), draws.back().seconds * 10 + 2) << t.output();
    EXPECT_EQ(t.output().substr(t.output().size() - 2), "\r\n") << "the line is ended";
    EXPECT_TRUE(t.terminal_restored());
  }
  {
    e2e_terminal t;
    ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim", "--sim-clock", "50k", "--no-verify", "--quiet", "--save", "a.usp"}));
    ASSERT_TRUE(t.wait_exit_status(0, 30000ms));
    EXPECT_EQ(t.output(), "") << "--quiet";
  }
  e2e_terminal t;
  piped_run r = run_piped(t.dir(), KQ5ADJ_PATH, {"--sim", "--sim-clock", "50k", "--no-verify", "--save", "a.usp"});
  EXPECT_TRUE(r.ended && r.status == 0) << describe(r);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

// The progress line fits the terminal, whatever the file's name, and says
// what it is doing while --verify has the whole EEPROM read.
TEST(CommandRun, TheProgressLineFitsTheTerminal) {
  e2e_terminal t;
  const std::string name = "reference-image-of-the-kq5-chassis-line-3.usp";  // 46 characters
  ASSERT_EQ(run_piped(t.dir(), KQ5ADJ_PATH, {"--sim", "--save", name}).status, 0);
  ASSERT_TRUE(t.start(KQ5ADJ_PATH, {"--sim", "--verify", "--load", name}));
  ASSERT_TRUE(t.wait_exit_status(0, 30000ms));
  std::string out = t.output();
  std::size_t longest = 0;
  for (std::size_t p = 0, q; p < out.size(); p = q + 1) {
    q = out.find_first_of("\r\n", p);
    if (q == std::string::npos) q = out.size();
    longest = std::max(longest, q - p);
  }
  EXPECT_LE(longest, 79u) << out;
  EXPECT_NE(out.find("\rload reference-image-of-t...: reading the EEPROM copy ["), std::string::npos) << out;
  EXPECT_NE(out.find("...: checking the EEPROM ["), std::string::npos) << out;
  std::vector<progress_draw> draws = progress_draws(out, "load " + name);
  ASSERT_FALSE(draws.empty()) << out;
  EXPECT_EQ(draws.back().percent, 100) << out;
}

// A signal while the image is still coming in on standard input (a slow
// producer, or nobody typing at a terminal) ends the run by the signal,
// and nothing is sent; a stop there only pauses the reading.
TEST(CommandRun, ASignalWhileTheImageComesInEndsTheRun) {
  auto reading = [](const e2e_terminal& t) {
    std::ifstream f("/proc/" + std::to_string(t.pid()) + "/syscall");
    long number = -1;
    return f >> number && number == SYS_read;
  };
  e2e_options o;
  o.stdin_pipe = true;
  e2e_terminal t(o);
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim", "--trace", "trace.txt", "--load", "-"}));
  ASSERT_TRUE(t.wait_for([&] { return reading(t); }, "reading standard input"));
  // The harness's program has no shell to stop it: the stop passes, and
  // the reading must go on.
  t.signal(SIGTSTP);
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(t.running() && reading(t)) << t.dump();
  t.signal(SIGINT);
  ASSERT_TRUE(t.wait_exit_signal(SIGINT)) << t.dump();
  EXPECT_EQ(t.output().find("not an EEPROM image"), std::string::npos) << t.output();
  EXPECT_EQ(t.read_file("trace.txt").find("write"), std::string::npos) << "nothing sent";
}

// A command run draws no screen, so a resized window or a resume after
// Ctrl-Z has nothing to paint: only the progress line reaches the
// terminal, and the run goes on to its end.
TEST(CommandRun, AResizeOrAResumePaintsNothing) {
  e2e_terminal t;
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim", "--sim-clock", "10k", "--no-verify", "--save", "a.usp"}));
  ASSERT_TRUE(t.wait_text("save a.usp ["));
  t.resize(30, 100);
  t.signal(SIGCONT);
  ASSERT_TRUE(t.wait_exit_status(0, 30000ms));
  EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << t.output();
  EXPECT_EQ(t.output().find("p4nadj:"), std::string::npos) << t.output();
  EXPECT_EQ(progress_draws(t.output(), "save a.usp").back().percent, 100) << t.output();
}

}  // namespace
