// The special adjust list and the video level procedure, through the link
// and the simulated monitor.
#include "kq5adj/special_fixture.h"

namespace {

class special : public special_env {};

const char MENU_HEAD[] = "<< SPECIAL ADUST MENU >>";

TEST_F(special, list_answers_use_the_first_character_and_skip_unknown_ones) {
  // 5 to 8, other letters and a blank line only redraw; Return alone waits
  // for one more line, which is thrown away (here "1", so the video level
  // procedure must not run); "E" leaves.
  t.type("5\n6\n7\n8\nx\n\n1\nE\n");
  special_adjust_menu();
  std::string out = t.take();
  EXPECT_EQ(count_of(out, MENU_HEAD), 7u);
  EXPECT_EQ(count_of(out, "Which data do you wanna change ( 1 - 9  ,  e:exit ) ? -> "), 7u);
  EXPECT_NE(out.find("<< SPECIAL ADUST MENU >>\n\n1:VIDEO 1.0Vpp ADJUST\n2:DAF ADJUST\n3:COLOR ADJUST\n"
                     "4:V.OSC ADJUST\n5:\n6:\n7:\n8:\n9:Final TUNE\n\n"),
            std::string::npos);
  EXPECT_EQ(out.find("VIDEO LEVEL ADJUST MODE"), std::string::npos);
  EXPECT_TRUE(sim_mon().frames.empty());
}

TEST_F(special, list_answer_12_runs_item_1_and_lowercase_e_leaves) {
  sim_mon().ee[0x67] = 0x3C80;
  t.type("12\n\n\re\n");
  special_adjust_menu();
  std::string out = t.take();
  EXPECT_NE(out.find("<< VIDEO LEVEL ADJUST MODE >>"), std::string::npos);
  EXPECT_EQ(count_of(out, MENU_HEAD), 2u);
  EXPECT_EQ(sim_mon().ee[0x67], 0x3C80);
}

TEST_F(special, list_at_end_of_input_ends_the_program) {
  t.end_expected = true;
  t.type("7\n");
  EXPECT_EXIT(special_adjust_menu(), ::testing::ExitedWithCode(0), "");
}

TEST_F(special, video_level_steps_send_one_write_per_key_and_store_keeping_high_byte) {
  sim_mon().ee[0x67] = 0x3C80;
  sim_mon().dac[5] = 0x40;
  std::string keys;
  for (int i = 0; i < 16; i++) keys += KS_UP;
  keys += "x";  // no change, still one write
  keys += KS_DOWN + KS_LEFT + KS_RIGHT + KS_RIGHT + KS_RIGHT;  // net +1
  t.type("anything typed\n" + keys + "\r");
  video_level_adjust();
  std::string out = t.take();

  EXPECT_EQ(sim_mon().ee[0x67], 0x3C91);
  std::vector<uint16_t> w = dac_writes(5);
  // 255, the preview of n = 0x80, 22 keys, 255 again on leaving.
  ASSERT_EQ(w.size(), 1u + 1u + 22u + 1u);
  EXPECT_EQ(w.front(), 255);
  EXPECT_EQ(w[1], 0x80);
  EXPECT_EQ(w[2], 0x81);
  EXPECT_EQ(w[17], 0x90);
  EXPECT_EQ(w[18], 0x90);  // the "x"
  EXPECT_EQ(w[19], 0x8F);
  EXPECT_EQ(w[20], 0x8E);
  EXPECT_EQ(w[23], 0x91);
  EXPECT_EQ(w.back(), 255);
  EXPECT_EQ(sim_mon().dac[5], 255);
  // Only word 0x67 is written, once.
  EXPECT_EQ(ee_writes(), (std::vector<ee_write>{{0x67, 0x3C91}}));

  EXPECT_EQ(out.find("\x1b[2J"), 0u);
  EXPECT_NE(out.find("<< VIDEO LEVEL ADJUST MODE >>\n\n Please set video level at 1.0Vpp .\n"
                     "    then hit return key ! \n Please adjust CONTRAST(1.0Vpp) using CURSOR KEY .\n\n"
                     "    If you finished adjustment HIT RETURN KEY !\n\n"),
            std::string::npos);
  EXPECT_NE(out.find("\x1b[15;1HContrast(1.0Vpp) = Contrast(0.7Vpp) x --- \x1b[14;40H80\x1b[16;40Hff\x1b[15;42H"),
            std::string::npos);
  EXPECT_NE(out.find("\x1b[14;40H90"), std::string::npos);
  EXPECT_NE(out.find("\x1b[14;40H91"), std::string::npos);
}

struct bound_case {
  uint16_t word;
  std::string keys;
  std::vector<uint16_t> previews;  // register writes after the first 255
  uint16_t stored;
  const char* shown;
};

TEST_F(special, video_level_numerator_stays_within_0_and_255) {
  const bound_case cases[] = {
      {0x12FF, KS_UP + KS_RIGHT, {0xFF, 0xFF, 0xFF}, 0x12FF, "\x1b[14;40Hff"},
      {0xAB00, KS_DOWN + KS_LEFT, {0x00, 0x00, 0x00}, 0xAB00, "\x1b[14;40H 0"},
      {0x0004, KS_UP, {0x04, 0x05}, 0x0005, "\x1b[14;40H 5"},
  };
  for (const bound_case& c : cases) {
    SCOPED_TRACE(c.word);
    sim_mon().frames.clear();
    sim_mon().ee[0x67] = c.word;
    t.type("\n" + c.keys + "\r");
    video_level_adjust();
    std::string out = t.take();
    std::vector<uint16_t> w = dac_writes(5);
    std::vector<uint16_t> expect = {255};
    expect.insert(expect.end(), c.previews.begin(), c.previews.end());
    expect.push_back(255);
    EXPECT_EQ(w, expect);
    EXPECT_EQ(sim_mon().ee[0x67], c.stored);
    EXPECT_NE(out.find(c.shown), std::string::npos);
  }
}

TEST_F(special, main_menu_item_8_reaches_the_list_and_back) {
  // The bar starts on item 1; six steps down reach " 8) Special ADJUST ".
  sim_mon().ee[0x67] = 0x0100;
  file("vsrintp.dat", "31.5 60 48.4 60 68.7 85 91.1 85");
  std::string keys;
  for (int i = 0; i < 6; i++) keys += KS_DOWN;
  t.type(keys + "\r" + "1\n\n" + KS_UP + KS_UP + "\r" + "e\n" + "e");
  main_menu();
  std::string out = t.take();
  EXPECT_NE(out.find(MENU_HEAD), std::string::npos);
  EXPECT_EQ(sim_mon().ee[0x67], 0x0102);
}

}  // namespace
