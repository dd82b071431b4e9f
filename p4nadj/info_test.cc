// The information service and the version and error screen of p4nadj,
// read through the link from the simulated P4N monitor.
#include "p4nadj/procs_testkit.h"

namespace {

// Checks the information screen, its repeat loop and the version screen by comparing the exact
// terminal text and the frames sent. The monitor's side comes from one of two sources: the
// simulated state the fixture sets up, or single answers queued with next_answer, which
// snapshot_words does for a whole screen. Queued answers are matched to reads by order alone, so
// they have to follow the order in which info.cc reads. The script t supplies the typed keys and
// collects the output, and its position shows how much input was consumed.
struct p4n_info : procs_test {
  term_script t;
  void SetUp() override {
    procs_test::SetUp();
    // Every register a different value, so a swapped register shows.
    for (int r = 0; r < DAC_REGISTERS; r++) sim_mon().dac[r] = static_cast<uint16_t>(0x30 + r);
    // 32 kHz gives 256000 / 32 = 8000, or 1f40, which reads 9f40 with bit 15 set; 60 Hz gives
    // 1000000 / 60 = 16667, or 411b. Both hexadecimal forms appear in the expected screen.
    sim_set_signal(32.0, 60.0, true, false);  // counts 8000 (bit 15 set) and 16667
    // Bits 8 and 9 hold 1, which picks the second colour text, and bit 2 selects 1.0Vpp.
    sim_mon().mode_word = 0x0104;             // 6550K, 1.0 Vpp
  }
};

// The answers of one snapshot in the order the screen reads them, the
// words that matter to a case set by name.
struct snapshot_words {
  // The defaults stand for an ordinary screen: 32.0 kHz, 60.0 Hz, both polarities negative and no
  // registered preset. mode is the first reading of the mode word, which info_gather drops; mode2
  // is the one shown.
  uint16_t fh = 0x1F40, fv = 16667, mode = 0, power = 0, sync = 0, mode2 = 0, point = 255;
  // Queues 33 answers: two counts, 26 registers and five status words. The order must stay that of
  // info_gather, because one answer too many or too few would shift every word after it. All
  // registers answer 0x80, hence the 80s in the expected lines.
  void answer() const {
    for (uint16_t w : {fh, fv}) next_answer(w);
    for (int r = 0; r < DAC_REGISTERS; r++) next_answer(0x80);
    for (uint16_t w : {mode, power, sync, mode2, point}) next_answer(w);
  }
};

// Returns the text from the first occurrence of start up to the line end, without the newline. The
// match is not tied to the beginning of a line, so start has to be distinctive. When nothing
// matches, the returned text names what was sought, and the failed comparison then shows it.
std::string line_starting(const std::string& out, const std::string& start) {
  std::size_t p = out.find(start);
  if (p == std::string::npos) return "<no line starting " + start + ">";
  return out.substr(p, out.find('\n', p) - p);
}

// The search resumes one character after each match, so overlapping matches would count too.
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// Register r holds 0x30 + r, so each figure tells which register was read: V.size showing 31 is
// register 1, and the last, B sub-contrast, shows 49 for register 25. The three N.C. entries all
// show 46 because they share one register.
TEST_F(p4n_info, snapshot_shows_the_monitor_state) {
  info_display();
  EXPECT_EQ(t.take(),
            "<<  Information  >>\n"
            "\n"
            "fH freq.     =  32.0kHz   9f40[HEX]     [+]\n"
            "fV freq.     =  60.0 Hz   411b[HEX]     [-]\n"
            "H.position    =   30[HEX]\n"
            "V.size        =   31[HEX]          ( Volume )      =   3a[HEX]\n"
            "Parallelogram =   32[HEX]          N.C.            =   46[HEX]\n"
            "Trapezoid     =   33[HEX]          (V.pcc balance) =   3c[HEX]\n"
            "V.pcc         =   34[HEX]\n"
            "V.position    =   35[HEX]          ( H.duty )      =   3d[HEX]\n"
            "Vlin(C)       =   36[HEX]          ABL             =   3e[HEX]\n"
            "Vlin(S)       =   37[HEX]          TILT            =   3f[HEX]\n"
            "H.size        =   38[HEX]          N.C.            =   46[HEX]\n"
            "H.+B ctrl     =   39[HEX]          N.C.            =   46[HEX]\n"
            "\n"
            "Contrast      =   45[HEX]          Brightness      =   3b[HEX]\n"
            "Sub-Contrast =  R :  47  G :  48  B :  49            Color : 6550K  \n"
            "Low-Light    =  R :  42  G :  43  B :  44      Video level : 1.0Vpp\n"
            "  DPMS:ON STATE \n"
            "Signal:NOT REGISTERED  \n"
            "\n"
            "\n");
}

// The whole frame list is compared, so a write, an extra read or a changed order fails the test.
TEST_F(p4n_info, snapshot_reads_in_order_and_writes_nothing) {
  info_display();
  std::vector<std::string> want = {"R 58 00", "R 59 00"};
  char buf[16];
  for (int r = 0; r < DAC_REGISTERS; r++) {
    std::snprintf(buf, sizeof buf, "R 50 %02x", r);
    want.push_back(buf);
  }
  // The mode word, R 55, is read on both sides of the power and sync reads. R 56 carries parameter
  // 1 here for the power state; the version screen sends the same command with parameter 0.
  for (const char* f : {"R 55 00", "R 56 01", "R 5a 00", "R 55 00", "R 57 00"}) want.push_back(f);
  EXPECT_EQ(frames_from(0), want);
}

TEST_F(p4n_info, counts_and_status_words_are_shown_by_their_bits) {
  struct status_case {
    snapshot_words w;
    const char* start;  // the line that shows it
    const char* line;
  };
  // Starts from the default words and lets the setter change some of them by reference, so a case
  // names only what differs from the ordinary screen.
  auto with = [](auto set) {
    snapshot_words w;
    set(w);
    return w;
  };
  // The cases sit at the edges of each decoding. A count of 0x8000 is zero once bit 15 is masked
  // off and must show 0.0 instead of dividing by zero; its sign stays [-] because polarity comes
  // from the sync word, not from that bit. Mode 0x0304 gives colour 3 and, through bit 2, 1.0Vpp.
  // Point 20 is user preset 20 - 8 = 12, while 21 to 254 and anything above 255 leave the signal
  // text empty.
  const status_case cases[] = {
      {with([](auto& w) { w.fh = 0x1F40; }), "fH freq.", "fH freq.     =  32.0kHz   1f40[HEX]     [-]"},
      {with([](auto& w) { w.fh = 0x9F40, w.sync = 1; }), "fH freq.", "fH freq.     =  32.0kHz   9f40[HEX]     [+]"},
      {with([](auto& w) { w.fh = 0; }), "fH freq.", "fH freq.     =   0.0kHz      0[HEX]     [-]"},
      {with([](auto& w) { w.fh = 0x8000; }), "fH freq.", "fH freq.     =   0.0kHz   8000[HEX]     [-]"},
      {with([](auto& w) { w.fv = 16667, w.sync = 2; }), "fV freq.", "fV freq.     =  60.0 Hz   411b[HEX]     [+]"},
      {with([](auto& w) { w.fv = 0; }), "fV freq.", "fV freq.     =   0.0 Hz      0[HEX]     [-]"},
      {with([](auto& w) { w.mode2 = 0x0304; }), "Sub-Contrast",
       "Sub-Contrast =  R :  80  G :  80  B :  80            Color : ERROR FLAG"},
      {with([](auto& w) { w.mode2 = 0x0304; }), "Low-Light",
       "Low-Light    =  R :  80  G :  80  B :  80      Video level : 1.0Vpp"},
      {with([](auto& w) { w.mode2 = 0; }), "Sub-Contrast",
       "Sub-Contrast =  R :  80  G :  80  B :  80            Color : 9300K  "},
      {with([](auto& w) { w.mode2 = 0; }), "Low-Light",
       "Low-Light    =  R :  80  G :  80  B :  80      Video level : 0.7Vpp"},
      {with([](auto& w) { w.mode2 = 0x0200; }), "Sub-Contrast",
       "Sub-Contrast =  R :  80  G :  80  B :  80            Color : USER   "},
      // Colour and video level come from the second reading of the mode word.
      {with([](auto& w) { w.mode = 0x0304, w.mode2 = 0x0100; }), "Sub-Contrast",
       "Sub-Contrast =  R :  80  G :  80  B :  80            Color : 6550K  "},
      {with([](auto& w) { w.mode = 0x0304, w.mode2 = 0x0100; }), "Low-Light",
       "Low-Light    =  R :  80  G :  80  B :  80      Video level : 0.7Vpp"},
      {with([](auto& w) { w.power = 1; }), "  DPMS:", "  DPMS:STAND BY "},
      {with([](auto& w) { w.power = 2; }), "  DPMS:", "  DPMS:SUSPEND  "},
      {with([](auto& w) { w.power = 3; }), "  DPMS:", "  DPMS:OFF STATE"},
      {with([](auto& w) { w.power = 4; }), "  DPMS:", "  DPMS:"},
      {with([](auto& w) { w.point = 0; }), "Signal:", "Signal:FACTORY PRESET  0  "},
      {with([](auto& w) { w.point = 7; }), "Signal:", "Signal:FACTORY PRESET  7  "},
      {with([](auto& w) { w.point = 8; }), "Signal:", "Signal:USER PRESET  0  "},
      {with([](auto& w) { w.point = 20; }), "Signal:", "Signal:USER PRESET 12  "},
      {with([](auto& w) { w.point = 21; }), "Signal:", "Signal:"},
      {with([](auto& w) { w.point = 254; }), "Signal:", "Signal:"},
      {with([](auto& w) { w.point = 255; }), "Signal:", "Signal:NOT REGISTERED  "},
      {with([](auto& w) { w.point = 256; }), "Signal:", "Signal:"},
      {with([](auto& w) { w.point = 0xFFFF; }), "Signal:", "Signal:"},  // no negative preset number
  };
  for (const auto& c : cases) {
    // The answers must be queued before the screen is drawn, and the output taken after each case,
    // so that the line search and the newline count see one screen only.
    c.w.answer();
    info_display();
    std::string out = t.take();
    EXPECT_EQ(line_starting(out, c.start), c.line);
    // The 22 newlines are 2 for the heading, 2 for the frequencies, 12 for the eleven register
    // lines (Contrast begins with an extra one), 3 for Sub-Contrast, Low-Light and DPMS, and 3
    // after the signal.
    EXPECT_EQ(count_of(out, "\n"), 22u) << c.line;  // the rest of the screen as usual
  }
}

TEST_F(p4n_info, factory_preset_timing_from_the_generator_is_recognised) {
  // Nothing is queued here: the simulated monitor itself must report point 7, the last value below
  // the user presets.
  sim_set_preset(7);  // 1280x1024 60 Hz
  info_display();
  EXPECT_EQ(line_starting(t.take(), "Signal:"), "Signal:FACTORY PRESET  7  ");
}

// ---- the service loop ---------------------------------------------------------------

const char CONTINUE_PROMPT[] = "    ( Continue --> CR  :  End --> anykey --> CR ) ";

TEST_F(p4n_info, return_alone_repeats_the_snapshot_and_any_text_ends) {
  // The two empty lines each ask for another snapshot and the third line ends the loop, so the
  // screen and its prompt appear three times.
  t.type("\n\nend it\n");
  info_service();
  std::string out = t.take();
  EXPECT_EQ(count_of(out, "<<  Information  >>\n"), 3u);
  EXPECT_EQ(count_of(out, CONTINUE_PROMPT), 3u);
  // The snapshots scroll: no clearing or cursor placing in between.
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  // sizeof counts the terminating zero, and the + 1 takes it off again. The output must end with
  // the prompt, so nothing may be printed once the loop ends.
  EXPECT_EQ(out.substr(out.size() - sizeof CONTINUE_PROMPT + 1), CONTINUE_PROMPT);
  EXPECT_EQ(t.pos, t.input.size());  // the whole ending line was consumed
  // Each snapshot costs 33 frames: two counts, 26 registers and five status reads.
  EXPECT_EQ(sim_mon().frames.size(), 3u * 33u);
}

// ---- the version screen ---------------------------------------------------------------

TEST_F(p4n_info, version_screen_lists_the_error_bits_in_order) {
  struct version_case {
    uint16_t id;
    const char* text;
  };
  // The high byte holds the error bits and the low byte ten times the version. In 0x210C, 0x21
  // sets bits 0 and 5, and 0x0C is 12, shown as 1.2. In 0x4A07, 0x4A sets bits 1, 3 and 6, and 7
  // gives 0.7.
  const version_case cases[] = {
      {0x210C,
       "ID DATA = 210ch      Version No. 1.2\n"
       "err code = 21h\n\n"
       "   fh out of range (under)\n"
       "EEPROM read/write error\n"},
      {0xFFFF,
       "ID DATA = ffffh      Version No. 25.5\n"
       "err code = ffh\n\n"
       "   fh out of range (under)\n"
       "   fh out of range ( over)\n"
       "   fv out of range (under)\n"
       "   fv out of range ( over)\n"
       "EEPROM read/write error\n"
       "Power on EEPROM check error\n"},
      {0x1000, "ID DATA = 1000h      Version No. 0.0\nerr code = 10h\n\n"},  // bit 4: no line
      {0x8000, "ID DATA = 8000h      Version No. 0.0\nerr code = 80h\n\n"},  // bit 7: no line
      {0x4A07,
       "ID DATA = 4a07h      Version No. 0.7\n"
       "err code = 4ah\n\n"
       "   fh out of range ( over)\n"
       "   fv out of range ( over)\n"
       "Power on EEPROM check error\n"},
  };
  for (const auto& c : cases) {
    next_answer(c.id);
    // This key answers the prompt that closes the screen; the position check below shows that it
    // was consumed.
    t.type("k");
    version_error_screen();
    EXPECT_EQ(t.take(), std::string(c.text) + "\x1b[5;46mHit any key\x1b[m > ") << std::hex << c.id;
    EXPECT_EQ(t.pos, t.input.size());
  }
}

TEST_F(p4n_info, version_screen_reads_the_monitor_identification) {
  // Both frequencies being too low sets error bits 0 and 2, so the error code is 5. The
  // identification word is then 0x050C, printed as 50c because %x drops the leading zero.
  sim_set_signal(20.0, 40.0, false, false);  // fH and fV both below range
  t.type("k");
  version_error_screen();
  EXPECT_EQ(t.take(),
            "ID DATA = 50ch      Version No. 1.2\n"
            "err code = 5h\n\n"
            "   fh out of range (under)\n"
            "   fv out of range (under)\n"
            "\x1b[5;46mHit any key\x1b[m > ");
  // One read has to supply both the version and the error bits.
  EXPECT_EQ(frames_from(0), (std::vector<std::string>{"R 56 00"}));
}

}  // namespace
