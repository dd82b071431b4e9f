// The information service and the version and error screen, read through
// the link from the simulated monitor.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kq5adj/kq5adj.h"
#include "sim/sim.h"
#include "testsupport/term_script.h"
#include "testsupport/workdir.h"

namespace {

// Every test runs against a freshly started simulated KQ5 monitor and one scripted terminal. Keys
// queued with t.type feed the screens and t.take returns what they printed, so a test sets the
// monitor up, calls a screen and compares text or recorded link frames.
class info_screens : public ::testing::Test {
 protected:
  term_script t;
  void SetUp() override {
    // Register r holds 0x30 + r, which lets an expected figure be traced to its register: H.osc
    // reads 0x11 and 0x10, so it shows 4140.
    sim_start(SIM_KQ5, nullptr);
    // Every register a different value, so a swapped register shows.
    for (int r = 0; r < 0x26; r++) sim_mon().dac[r] = static_cast<uint16_t>(0x30 + r);
    // The counts are periods: 100000 / 3125 gives 32.0 kHz and 1000000 / 20000 gives 50.0 Hz. The
    // two flags are the sync polarities, shown as HS:[+] and VS:[-].
    sim_set_signal(32.0, 50.0, true, false);  // counts 3125 and 20000
    sim_mon().mode_word = 0x0310;             // 6550K, sync on green, 1.0 Vpp
  }
  void TearDown() override { sim_stop(); }

  // Replaces the monitor's answers to the next reads with these words.
  static void answer_with(const std::vector<uint16_t>& words) {
    // The words are used up one per read, so their order must match the order in which the screen
    // reads.
    for (uint16_t w : words) sim_answer_next(w);
  }
};

// The answers of one snapshot in the order the screen reads them, with the
// words that matter to a case set by name.
struct snapshot_words {
  // The default counts show as 32.0 kHz, 50.0 Hz and 44.1 kHz, so a case needs to set just the
  // words it is about.
  uint16_t fh = 3125, fv = 20000, hosc = 2267, sync = 0;
  uint16_t mode = 0, power = 0, point = 0;
  std::vector<uint16_t> list() const {
    std::vector<uint16_t> w = {fh, fv, hosc, sync};
    // One word for each of the 35 register reads. With one too few or too many, the mode, power
    // and point words would answer the wrong reads. The whole list is 4 + 35 + 3 = 42 words.
    for (int i = 0; i < 35; i++) w.push_back(0x80);
    w.push_back(mode);
    w.push_back(power);
    w.push_back(point);
    return w;
  }
};

// Returns the text from the first match of start up to the line end, without the newline. A
// missing line yields a readable marker, so the comparison fails with a clear message where substr
// would throw.
std::string line_starting(const std::string& out, const std::string& start) {
  std::size_t p = out.find(start);
  if (p == std::string::npos) return "<no line starting " + start + ">";
  return out.substr(p, out.find('\n', p) - p);
}

TEST_F(info_screens, snapshot_shows_the_monitor_state) {
  info_display();
  EXPECT_EQ(t.take(),
            "debug information display\n"
            "\n"
            "fH freq.     = 32.0kHz COUNT 3125[D]     c35[HEX]\n"
            "fV freq.     = 50.0 Hz COUNT 20000[D]    4e20[HEX]\n"
            "H.OSC freq.  = 44.1kHz COUNT 2267[D]     8db[HEX]\n"
            "H.osc        = 4140[HEX]          V.osc        =   43[HEX]\n"
            "H.drive +B   =   3f[HEX]          H.OUT +B     =   3e[HEX]\n"
            "H.size       =   52[HEX]          V.size       = 4d4e[HEX]\n"
            "H.posi       = 4849[HEX]          V.posi       =   44[HEX]\n"
            "H.cent       =   45[HEX]                                 \n"
            "V.pcc        =   50[HEX]          Center       =   4c[HEX]\n"
            "Corner       =   4f[HEX]          Balance      =   51[HEX]\n"
            "Trapezoid    =   4a[HEX]          Parallelogram=   4b[HEX]\n"
            "V.lin(s)     =   42[HEX]                                 \n"
            "EHT          =   53[HEX]          ABL          =   3a[HEX]\n"
            "G1           =   3b[HEX]          G2           =   30[HEX]\n"
            "H.DAF GAIN   =   47[HEX]          V.DAF GAIN   =   3d[HEX]\n"
            "H.DAF POSI   =   46[HEX]          V.DAF POSI   =   3c[HEX]\n"
            "Contrast     =   35[HEX]          Brightness   =   36[HEX]\n"
            "Sub-Contrast =  R :  37  G :  38  B :  39 \n"
            "Low-Light    =  R :  32  G :  33  B :  34 \n"
            "Color:6550K  Sync on:Green     Video level:1.0Vpp  DPMS:ON STATE \n"
            "Signal:NOT REGISTERED   HS:[+], VS:[-],nonVGA  PRPOINT: 0  \n");
}

TEST_F(info_screens, snapshot_reads_in_order_and_writes_nothing) {
  info_display();
  // Pairs of command and parameter. The first four are the fH, fV and H.OSC counts and the sync
  // word.
  std::vector<std::pair<int, int>> want = {{0x59, 0}, {0x5A, 0}, {0x5B, 0}, {0x5C, 0}};
  // The order is that of the screen, with the high byte read before the low one for H.OSC (0x11,
  // 0x10), H.POSI (0x18, 0x19) and V.SIZE (0x1D, 0x1E). Registers 0x01, 0x24 and 0x25 are not
  // read.
  for (int r : {0x11, 0x10, 0x0E, 0x0F, 0x13, 0x22, 0x18, 0x19, 0x15, 0x1D, 0x1E, 0x14,
                0x20, 0x1C, 0x1A, 0x1B, 0x1F, 0x21, 0x12, 0x17, 0x16, 0x0D, 0x0C, 0x0B,
                0x00, 0x0A, 0x05, 0x06, 0x07, 0x08, 0x09, 0x02, 0x03, 0x04, 0x23})
    want.push_back({0x50, r});
  // Mode word, power state and preset point. Command 0x57 takes parameter 1 for the power state;
  // parameter 0 returns the identification word of the version screen.
  want.push_back({0x55, 0});
  want.push_back({0x57, 1});
  want.push_back({0x58, 0});
  std::vector<std::pair<int, int>> got;
  for (auto& f : sim_mon().frames) {
    // The pairs leave out the direction, so a write has to be caught here.
    EXPECT_TRUE(f.read);
    got.push_back({f.cmd, f.param});
  }
  EXPECT_EQ(got, want);
}

TEST_F(info_screens, counts_are_unsigned_for_the_frequency_and_signed_in_the_decimal_column) {
  snapshot_words w;
  // 100000 / 40000 is 2.5 kHz, while the same bits as a signed number are 40000 - 65536 = -25536.
  w.fh = 40000;   // above 32767
  // A count of 0 must show as 0.0 and not be used as a divisor.
  w.fv = 0;       // no signal
  // 100000 / 65535 rounds to 1.5 kHz; the signed column shows -1.
  w.hosc = 0xFFFF;
  answer_with(w.list());
  info_display();
  std::string out = t.take();
  EXPECT_EQ(line_starting(out, "fH freq."), "fH freq.     =  2.5kHz COUNT -25536[D]    9c40[HEX]");
  EXPECT_EQ(line_starting(out, "fV freq."), "fV freq.     =  0.0 Hz COUNT    0[D]       0[HEX]");
  EXPECT_EQ(line_starting(out, "H.OSC freq."), "H.OSC freq.  =  1.5kHz COUNT   -1[D]    ffff[HEX]");
}

TEST_F(info_screens, no_signal_from_the_generator_shows_zero_frequencies) {
  // Here the zero counts come from the simulated monitor itself, which also reports the power
  // state as off.
  sim_set_signal(0.0, 0.0, false, false);
  info_display();
  std::string out = t.take();
  EXPECT_EQ(line_starting(out, "fH freq."), "fH freq.     =  0.0kHz COUNT    0[D]       0[HEX]");
  EXPECT_EQ(line_starting(out, "fV freq."), "fV freq.     =  0.0 Hz COUNT    0[D]       0[HEX]");
  EXPECT_NE(out.find("DPMS:OFF STATE\n"), std::string::npos);
}

TEST_F(info_screens, status_words_are_classified) {
  struct status_case {
    uint16_t mode, power, point, sync;
    const char* status_line;
    const char* signal_line;
  };
  // In the mode word, bits 4 and up pick the colour (0 is 9300K, 1 is 6550K, 2 is USER), bit 8 is
  // sync on green and bit 9 is 1.0 Vpp. In the sync word, bit 0 is HS positive, bit 1 VS positive
  // and bit 2 VGA. Point 0 is not registered, 1 to 8 are user presets and 9 to 21 factory presets;
  // the cases sit on these borders. PRPOINT is in hex, so 21 shows as 15.
  const status_case cases[] = {
      {0x0000, 0, 0, 0, "Color:9300K  Sync on:Separate  Video level:0.7Vpp  DPMS:ON STATE ",
       "Signal:NOT REGISTERED   HS:[-], VS:[-],nonVGA  PRPOINT: 0  "},
      {0x0120, 1, 1, 3, "Color:USER   Sync on:Green     Video level:0.7Vpp  DPMS:STAND BY ",
       "Signal:USER PRESET      HS:[+], VS:[+],nonVGA  PRPOINT: 1  "},
      {0x0210, 2, 8, 4, "Color:6550K  Sync on:Separate  Video level:1.0Vpp  DPMS:SUSPEND  ",
       "Signal:USER PRESET      HS:[-], VS:[-],   VGA  PRPOINT: 8  "},
      {0x0000, 3, 9, 7, "Color:9300K  Sync on:Separate  Video level:0.7Vpp  DPMS:OFF STATE",
       "Signal:FACTORY PRESET   HS:[+], VS:[+],   VGA  PRPOINT: 9  "},
      // Unknown colour field and power state: nothing after the label.
      {0x0030, 4, 21, 1, "Color:Sync on:Separate  Video level:0.7Vpp  DPMS:",
       "Signal:FACTORY PRESET   HS:[+], VS:[-],nonVGA  PRPOINT:15  "},
      {0x00F5, 0xFFFF, 22, 2, "Color:Sync on:Separate  Video level:0.7Vpp  DPMS:",
       "Signal: HS:[-], VS:[+],nonVGA  PRPOINT:16  "},
  };
  for (auto& c : cases) {
    snapshot_words w;
    w.mode = c.mode;
    w.power = c.power;
    w.point = c.point;
    w.sync = c.sync;
    answer_with(w.list());
    info_display();
    // The output is taken after each screen because line_starting returns the first match, which
    // must belong to this case.
    std::string out = t.take();
    EXPECT_EQ(line_starting(out, "Color:"), c.status_line) << "point " << c.point;
    EXPECT_EQ(line_starting(out, "Signal:"), c.signal_line) << "point " << c.point;
  }
}

TEST_F(info_screens, factory_preset_timing_from_the_generator_is_recognised) {
  sim_set_preset(2);  // 640x480 at 60 Hz, preset point 11, a VGA timing
  info_display();
  std::string out = t.take();
  // Point 11 lies in the factory range and is printed in hex as b.
  EXPECT_EQ(line_starting(out, "Signal:"), "Signal:FACTORY PRESET   HS:[-], VS:[-],   VGA  PRPOINT: b  ");
}

// ---- the service loop ---------------------------------------------------------------

const char CONTINUE_PROMPT[] = "    ( Continue \xA5\xA5 CR  :  End \xA5\xA5 anykey -> CR ) ";

// Counts the places where what begins, overlapping ones included, because the search resumes one
// character further on.
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

TEST_F(info_screens, return_alone_repeats_the_snapshot_and_any_text_ends) {
  // Two empty lines each ask for another snapshot and the third line ends the service, which makes
  // 1 + 2 = 3 snapshots, each followed by its prompt.
  t.type("\n\nend it\n");
  info_service();
  std::string out = t.take();
  EXPECT_EQ(count_of(out, "debug information display\n"), 3u);
  EXPECT_EQ(count_of(out, CONTINUE_PROMPT), 3u);
  // The snapshots scroll: no clearing or cursor placing in between.
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  // sizeof counts the terminating NUL, so the + 1 makes the tail exactly as long as the prompt.
  // Nothing may be printed after the last prompt.
  EXPECT_EQ(out.substr(out.size() - sizeof CONTINUE_PROMPT + 1), CONTINUE_PROMPT);
  EXPECT_EQ(t.pos, t.input.size());  // the whole ending line was consumed
  // Each snapshot takes 42 reads, and the loop adds no traffic of its own.
  EXPECT_EQ(sim_mon().frames.size(), 3u * 42u);
}

TEST_F(info_screens, one_character_and_return_ends_after_one_snapshot) {
  t.type("x\n");
  info_service();
  std::string out = t.take();
  EXPECT_EQ(count_of(out, "debug information display\n"), 1u);
  EXPECT_EQ(t.pos, t.input.size());
}

// ---- the version screen ---------------------------------------------------------------

TEST_F(info_screens, version_screen_lists_the_error_bits_in_order) {
  struct version_case {
    uint16_t id;
    const char* text;
  };
  // The low byte is the version in decimal (0x17 is 23) and the high byte the error code, one line
  // per bit from bit 0 up. 0x6A has bits 1, 3, 5 and 6 set and so gives four lines. Bit 7 has no
  // text: 0x80 lists nothing.
  const version_case cases[] = {
      {0x7F05,
       "ID DATA = 7f05h      Version No. 5\n"
       "err code = 7fh\n\n"
       "   fh out of range (under)\n"
       "   fh out of range ( over)\n"
       "   fv out of range (under)\n"
       "   fv out of range ( over)\n"
       "H.osc out of range ( over)\n"
       "EEPROM read/write error\n"
       "Power on EEPROM check error\n"},
      {0x0017, "ID DATA = 17h      Version No. 23\nerr code = 0h\n\n"},
      {0x80FF, "ID DATA = 80ffh      Version No. 255\nerr code = 80h\n\n"},
      {0x6A00,
       "ID DATA = 6a00h      Version No. 0\n"
       "err code = 6ah\n\n"
       "   fh out of range ( over)\n"
       "   fv out of range ( over)\n"
       "EEPROM read/write error\n"
       "Power on EEPROM check error\n"},
  };
  for (auto& c : cases) {
    answer_with({c.id});
    // A single key without Return must be enough to leave the screen.
    t.type("k");
    version_error_screen();
    EXPECT_EQ(t.take(), std::string(c.text) + "\x1b[5;46mHit any key\x1b[m > ") << std::hex << c.id;
    EXPECT_EQ(t.pos, t.input.size());
  }
}

TEST_F(info_screens, version_screen_reads_the_monitor_identification) {
  // Both frequencies under range set bits 0 and 2, hence error code 5h.
  sim_set_signal(20.0, 40.0, false, false);  // fH and fV both below range
  t.type("k");
  version_error_screen();
  EXPECT_EQ(t.take(),
            "ID DATA = 517h      Version No. 23\n"
            "err code = 5h\n\n"
            "   fh out of range (under)\n"
            "   fv out of range (under)\n"
            "\x1b[5;46mHit any key\x1b[m > ");
  // An assertion that stops the test, since the next lines index the first frame.
  ASSERT_EQ(sim_mon().frames.size(), 1u);
  EXPECT_EQ(sim_mon().frames[0].cmd, 0x57);
  EXPECT_EQ(sim_mon().frames[0].param, 0);
}

}  // namespace
