// The monsim command: what it refuses and why, the family it follows, and
// what it shows.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "sim/control_file.h"
#include "sim/sim_internal.h"
#include "sim/sim_testkit.h"

namespace {

using monsim_cmd = sim_files;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The working directory as monsim names it.
std::string here() { return std::filesystem::current_path().string(); }

// A P4N monitor is started first because the preset cases need a family whose range the message
// can quote. The cases end with status 2, the exact error text and nothing on standard output.
TEST_F(monsim_cmd, refuses_what_it_cannot_mean_and_says_what_is_allowed) {
  sim_start(SIM_P4N, "p4nsim.txt");
  const struct {
    std::initializer_list<const char*> args;
    // The whole of standard error, compared exactly. A wrong command, option or argument count
    // ends with the "Try" hint; a value that is refused gets its reason alone.
    const char* err;
  } cases[] = {
      {{"frobnicate"}, "monsim: unknown command 'frobnicate'\nTry 'monsim --help'.\n"},
      {{}, "monsim: no command given\nTry 'monsim --help'.\n"},
      {{"--bogus", "show"}, "monsim: unrecognized option '--bogus'\nTry 'monsim --help'.\n"},
      {{"-x", "show"}, "monsim: invalid option -- 'x'\nTry 'monsim --help'.\n"},
      {{"-d"}, "monsim: option '-d' needs an argument\nTry 'monsim --help'.\n"},
      {{"signal", "31.5"}, "monsim: signal takes FH_KHZ FV_HZ [HV]\nTry 'monsim --help'.\n"},
      {{"show", "all"}, "monsim: show takes no arguments\nTry 'monsim --help'.\n"},
      {{"signal", "fast", "60"}, "monsim: signal: fH 'fast' is not a number\n"},
      {{"signal", "31.5", "nan"}, "monsim: signal: fV 'nan' is not a number\n"},
      {{"signal", "inf", "60"}, "monsim: signal: fH 'inf' is not a number\n"},
      {{"signal", "300", "60"},
       "monsim: signal: fH 300 kHz is not what a monitor can be fed (0, or 10 to 150 kHz)\n"},
      {{"signal", "31.5", "5"}, "monsim: signal: fV 5 Hz is not what a monitor can be fed (0, or 20 to 200 Hz)\n"},
      {{"signal", "-31.5", "60"},
       "monsim: signal: fH -31.5 kHz is not what a monitor can be fed (0, or 10 to 150 kHz)\n"},
      {{"signal", "31.5", "60", "x+"}, "monsim: signal: 'x+' is not two sync polarities, each + or - (e.g. +-)\n"},
      {{"preset", "8"}, "monsim: preset 8: the p4n monitor's factory presets are 0 to 7\n"},
      {{"preset", "three"}, "monsim: preset three: the p4n monitor's factory presets are 0 to 7\n"},
      {{"jitter", "1001"}, "monsim: jitter: '1001' is not a whole number of counts from 0 to 1000\n"},
      {{"jitter", "3", "-1"}, "monsim: jitter: seed '-1' is not a whole number from 0 to 4294967295\n"},
      {{"fault", "flip-to-pc", "2"}, "monsim: fault flip-to-pc: '2' is not a chance from 0 to 1\n"},
      {{"fault", "dsr", "up"}, "monsim: fault dsr: 'up' is not normal, low or high\n"},
      {{"fault", "unplugged", "yes"}, "monsim: fault unplugged: 'yes' is not on or off\n"},
      {{"fault", "silent", "-3"}, "monsim: fault silent: '-3' is not a number of frames from 0 to 1000000000\n"},
      {{"fault", "nonsense", "on"},
       "monsim: fault: no fault 'nonsense' (unplugged, dsr, flip-to-monitor, flip-to-pc, bad-checksum, "
       "answer-limit, silent, stall, ee-rw-error, ee-check-error, clear)\n"},
      {{"fault", "nonsense"},
       "monsim: fault: no fault 'nonsense' (unplugged, dsr, flip-to-monitor, flip-to-pc, bad-checksum, "
       "answer-limit, silent, stall, ee-rw-error, ee-check-error, clear)\n"},
      {{"fault"}, "monsim: fault takes NAME VALUE, or clear\nTry 'monsim --help'.\n"},
      {{"fault", "stall", "0.5"}, "monsim: fault stall takes RATE US, or off\nTry 'monsim --help'.\n"},
      {{"fault", "stall", "1.5", "20"}, "monsim: fault stall: '1.5' is not a chance from 0 to 1\n"},
      {{"fault", "stall", "0.1", "2000000"},
       "monsim: fault stall: '2000000' is not a number of microseconds from 0 to 1000000\n"},
  };
  for (const auto& c : cases) {
    monsim_result r = monsim(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // A refused command must leave no trace, so this check has to come before the accepted command
  // below, which creates the control file.
  EXPECT_EQ(access(SIM_CONTROL_FILE, F_OK), -1);
  // The word off is turned into a number before it is written: the control file holds the text -1,
  // not "off".
  EXPECT_EQ(monsim({"fault", "answer-limit", "off"}).status, 0);
  control_table t;
  ASSERT_TRUE(control_read(SIM_CONTROL_FILE, t));
  // Fatal on failure, since the next line dereferences the pointer.
  ASSERT_NE(control_find(t, "answer-limit"), nullptr);
  EXPECT_STREQ(control_find(t, "answer-limit")->value, "-1");
}

TEST_F(monsim_cmd, help_version_and_the_systems_reason) {
  monsim_result r = monsim({"--help"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test; the rest of
  // the help text may change freely.
  EXPECT_EQ(r.out.rfind("Usage: monsim [-d DIR | -s FILE] COMMAND", 0), 0u) << r.out;
  r = monsim({"-V"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("monsim ", 0), 0u);
  // The first newline is also the last character, so the version is exactly one line. For empty
  // output both sides would wrap to the same value; the prefix check above rules that out.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
  // A directory given with -d is echoed as typed, while the default one is named by its full path,
  // as in the last message of this test.
  r = monsim({"-d", "no/such/dir", "off"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "monsim: no/such/dir: No such file or directory\n");
  // A directory in the file's place stops root as well, which permission bits would not.
  ASSERT_EQ(mkdir(SIM_CONTROL_FILE, 0755), 0);  // nothing can be read or written there
  r = monsim({"off"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "monsim: " + here() + "/monsim.ctl: Is a directory\n");
}

// preset and presets follow the monitor that runs here; when none has run,
// presets lists both families and preset has nothing to go by.
TEST_F(monsim_cmd, follows_the_family_that_runs) {
  // Must run before any sim_start in this test. The request is well formed but has no family to go
  // by, hence status 1 and not the 2 of a refused argument.
  monsim_result r = monsim({"preset", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("monsim: preset: no simulated monitor has run in " + here() + " (", 0), 0u) << r.err;
  r = monsim({"presets"});
  EXPECT_TRUE(has(r.out, "kq5 factory presets") && has(r.out, "p4n factory presets")) << r.out;

  sim_start(SIM_P4N, "p4nsim.txt");
  r = monsim({"presets"});
  EXPECT_FALSE(has(r.out, "kq5"));
  EXPECT_TRUE(has(r.out, "   7   63.981 kHz  60.020 Hz  ++  1280x1024 60Hz\n")) << r.out;
  ASSERT_EQ(monsim({"preset", "7"}).status, 0);
  // The simulator looks at the control file when a frame arrives, so this read gives it the chance
  // to see the new preset; only the answer to the second read is checked.
  sim_read(0x57);
  EXPECT_EQ(sim_read(0x57), 7);
  sim_stop();

  // The P4N monitor has ended; a KQ5 one runs now.
  sim_start(SIM_KQ5, "kq5sim.txt");
  // 7 was accepted for the P4N monitor above, so refusing it here shows that the family comes from
  // the monitor running now and not from the first one.
  r = monsim({"preset", "7"});
  EXPECT_EQ(r.err, "monsim: preset 7: the kq5 monitor's factory presets are 9 to 21\n");
  ASSERT_EQ(monsim({"preset", "13"}).status, 0);
  sim_read(0x58);
  EXPECT_EQ(sim_read(0x58), 13);
  sim_stop();

  // A state file of another name, elsewhere: its directory holds the
  // control file.
  ASSERT_EQ(mkdir("bench", 0755), 0);
  r = monsim({"-s", "bench/unit7.txt", "preset", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "monsim: preset: bench/unit7.txt names no simulated monitor; start the program with --sim-state "
                   "bench/unit7.txt\n");
  sim_start(SIM_P4N, "bench/unit7.txt");
  ASSERT_EQ(monsim({"-s", "bench/unit7.txt", "preset", "2"}).status, 0);
  // The control file keeps its fixed name; only its directory is taken from the state file's path.
  EXPECT_EQ(access("bench/monsim.ctl", F_OK), 0);
  sim_read(0x57);
  EXPECT_EQ(sim_read(0x57), 2);
}

TEST_F(monsim_cmd, show_says_what_is_in_effect) {
  monsim_result r = monsim({"show"});
  EXPECT_EQ(r.out, "no simulated monitor has run in " + here() + "\nnothing given in " + here() + "/monsim.ctl\n");
  sim_start(SIM_P4N, "p4nsim.txt");
  // Gives the counts expected below: 256000 / 32 = 8000 = 1f40, and positive H sync sets bit 15,
  // making 9f40; 1000000 / 60 rounds to 16667 = 411b, with bit 15 clear for negative V sync.
  ASSERT_EQ(monsim({"signal", "32", "60", "+-"}).status, 0);
  // Sets error bit 20 in the high byte of the id; the low byte is version 12 = 0c, giving 200c. 32
  // kHz and 60 Hz lie inside the monitor's limits and add no other error bits.
  ASSERT_EQ(monsim({"fault", "ee-rw-error", "on"}).status, 0);
  ASSERT_EQ(monsim({"fault", "stall", "0.001", "1"}).status, 0);
  writedata(0x16, 3, 0);  // [2]: the on-screen menu opens
  // The menu opens on item 0, CONTRAST, and [Down] moves to item 1, BRIGHTNESS, whose fresh value
  // is 70.
  writedata(0x16, 1, 0);  // [Down]: the next item
  state_waiting();          // the program goes to read the next key
  usleep((SIM_SAVE_INTERVAL_MS + 100) * 1000);  // the state file is written meanwhile
  // Given after the state was saved and with no frame sent before show. That is why the monitor's
  // part still says "jitter off" while the control file's part lists 4 9 as not seen yet; a read
  // in between would break both lines.
  ASSERT_EQ(monsim({"jitter", "4", "9"}).status, 0);
  r = monsim({"show"});
  EXPECT_EQ(r.status, 0);
  const char* const lines[] = {
      "p4n monitor, running (process ",
      "  signal 32.000 kHz 60.000 Hz +-\n",
      "  counts fH 9f40 fV 411b (as answered, before jitter)\n",
      "  preset-point 255 (not registered)\n",
      "  id 200c power 0\n",
      "  front-panel menu on BRIGHTNESS (70); 2 key pushes\n",
      "  faults stall 0.001 x 1 us, ee-rw-error\n",
      "  jitter off\n",
      "/monsim.ctl:\n",
      "  signal           32 60 +-\n",
      "  jitter           4 9   (not seen yet: the simulator looks at its next frame)\n",
  };
  // Each piece is looked for anywhere in the output, so their order is not checked. The first
  // stops before the process number, which differs from run to run.
  for (const char* line : lines) EXPECT_TRUE(has(r.out, line)) << line << "\n" << r.out;
  sim_stop();
  r = monsim({"show"});
  EXPECT_TRUE(has(r.out, "p4n monitor, not running; " + here() +
                             "/p4nsim.txt holds its registers and EEPROM as it left them\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "given in " + here() + "/monsim.ctl (a simulator started here applies it all):\n")) << r.out;
  // With no simulator running there is no next frame to wait for, so the note must go although the
  // jitter setting is still in the file.
  EXPECT_FALSE(has(r.out, "not seen yet"));
}

// Both a signal and a preset set what the generator feeds: show says
// which one does.
TEST_F(monsim_cmd, show_says_whether_the_signal_or_the_preset_is_fed) {
  sim_start(SIM_P4N, "p4nsim.txt");
  ASSERT_EQ(monsim({"signal", "32", "60"}).status, 0);
  ASSERT_EQ(monsim({"preset", "3"}).status, 0);
  std::string out = monsim({"show"}).out;
  // Polarities left out of the signal command are shown as --, both negative.
  EXPECT_TRUE(has(out, "  signal           32 60 --   (not in effect: the preset was given later)")) << out;
  EXPECT_TRUE(has(out, "  preset           p4n 3   (in effect: given last)")) << out;
  // A second signal replaces the first and becomes the later of the two, so the notes swap; the
  // preset stays listed though it is no longer fed.
  ASSERT_EQ(monsim({"signal", "40", "60"}).status, 0);
  out = monsim({"show"}).out;
  EXPECT_TRUE(has(out, "  signal           40 60 --   (in effect: given last)")) << out;
  EXPECT_TRUE(has(out, "  preset           p4n 3   (not in effect: the signal was given later)")) << out;
}

}  // namespace
