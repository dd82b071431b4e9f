// p4nadj's frame: the remembered positions, the timing file with the
// adapter notice and the start-up reads, and the two menu sets.
#include <gtest/gtest.h>

#include "p4nadj/procs_testkit.h"

namespace {

struct main_menu_test : procs_test {
  void SetUp() override {
    procs_test::SetUp();
    service_menu_rec.cursor = 8;
    production_menu_rec.cursor = 1;
    vsr_menu_rec.cursor = intp_menu_rec.cursor = 0;
    menu_spare_value[0] = menu_spare_value[1] = 0;
    for (auto& t : intp_timing) t = {0.0f, 0.0f};
  }
};

TEST_F(main_menu_test, remembered_positions_are_read_in_file_order) {
  struct {
    const char* file;
    int service, spare1, vsr, intp, spare2;
  } cases[] = {
      {"3\r\n-5\r\n2\r\n7\r\n300\r\n", 3, -5, 2, 7, 300},
      {"12", 12, 0, 0, 0, 0},
      {"4 9 x 1 1", 4, 9, 0, 0, 0},            // a word ends the reading
      {"16 1 4 8 2", 8, 1, 0, 0, 2},           // outside their menus: start values
      {"70000 1 1 1 1", 8, 1, 1, 1, 1},        // taken as 16 bits (4464): start value
      // As the stations read them: a value of any size is taken as 16 bits
      // and the spare values stay as read; characters stuck to a number
      // end it, and the reading goes on with the next word.
      {"99999\r\n7\r\n2\r\n3\r\n4\r\n", 8, 7, 2, 3, 4},
      {"5\r\n7\r\n2x\r\n3\r\n4\r\n", 5, 7, 2, 3, 4},
      {"0000000000000000000000000000000000000000000000000003 -99999 +1 2z3 65536", 3, 31073, 1, 2, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    write_file("menuptr.usp", c.file);
    menu_positions_load();
    EXPECT_EQ(service_menu_rec.cursor, c.service) << c.file;
    EXPECT_EQ(menu_spare_value[0], c.spare1) << c.file;
    EXPECT_EQ(vsr_menu_rec.cursor, c.vsr) << c.file;
    EXPECT_EQ(intp_menu_rec.cursor, c.intp) << c.file;
    EXPECT_EQ(menu_spare_value[1], c.spare2) << c.file;
    EXPECT_EQ(production_menu_rec.cursor, 1) << c.file;  // never from the file
  }
}

TEST_F(main_menu_test, positions_are_written_as_five_dos_lines) {
  write_file("menuptr.usp", "11 -2 3 6 9");
  menu_positions_load();
  production_menu_rec.cursor = 5;  // lives for the run only
  vsr_menu_rec.cursor = 1;
  menu_positions_save();
  EXPECT_EQ(read_file("menuptr.usp"), "11\r\n-2\r\n1\r\n6\r\n9\r\n");
}

TEST_F(main_menu_test, timing_file_notice_and_the_four_start_up_reads) {
  term_script t;
  write_file("vsrintp.dat", "31.5 60.0 1f\r\n48.4 60 0x20\r\n68.7 85 A\r\n91.1 85.0 0\r\n");
  intp_timings_load();
  EXPECT_EQ(t.take(), "THE POWER AND CONNETOR OF SET AND COMMUNICATION ADAPTER MUST BE READY !");
  EXPECT_EQ(frames_from(0), (std::vector<std::string>{"R 51 05", "R 51 11", "R 51 1d", "R 51 29"}));
  EXPECT_FLOAT_EQ(intp_timing[1].fh_khz, 48.4f);
  EXPECT_FLOAT_EQ(intp_timing[3].fv_hz, 85.0f);
}

TEST_F(main_menu_test, a_station_timing_file_with_any_hexadecimal_third_field_loads) {
  // The third field is never used, so the last record may end without it.
  for (const char* content : {"31.5 60.0 12345\r\n48.4 60 -1\r\n68.7 85 0x1ffff\r\n91.1 85.0 ffffffffff\r\n",
                              "31.5 60.0 00\r\n48.4 60 00\r\n68.7 85 00\r\n91.1 85.0\r\n\x1a"}) {
    SetUp();
    term_script t;
    write_file("vsrintp.dat", content);
    intp_timings_load();
    EXPECT_EQ(t.take(), "THE POWER AND CONNETOR OF SET AND COMMUNICATION ADAPTER MUST BE READY !") << content;
    EXPECT_EQ(frames_from(0).size(), 4u);
    EXPECT_FLOAT_EQ(intp_timing[2].fh_khz, 68.7f);
    EXPECT_FLOAT_EQ(intp_timing[3].fh_khz, 91.1f);
    EXPECT_FLOAT_EQ(intp_timing[3].fv_hz, 85.0f);
  }
}

TEST_F(main_menu_test, a_missing_or_two_field_timing_file_is_reported_and_nothing_is_read) {
  for (const char* content : {static_cast<const char*>(nullptr), "31 60\r\n48 60\r\n68 85\r\n91 85\r\n",
                              "31.5 60 1f 48.4 60 1f 68.7 85 1f 91.1", "31.5 60 1f 48.4 60 1f 68.7 85 1f 91.1 85 xx"}) {
    SetUp();
    std::remove("vsrintp.dat");
    if (content) write_file("vsrintp.dat", content);
    term_script t;
    t.type("\n");
    intp_timings_load();
    EXPECT_EQ(t.take(), "make [VSRINTP.DAT] !!!\nHit return key !  ") << (content ? content : "missing");
    EXPECT_EQ(t.pos, t.input.size());
    EXPECT_TRUE(sim_mon().frames.empty());
    for (const auto& timing : intp_timing) EXPECT_EQ(timing.fh_khz, 0.0f);
  }
}

TEST_F(main_menu_test, not_working_screen_waits_for_return) {
  term_script t;
  t.type("anything\n");
  not_working_screen();
  EXPECT_EQ(t.take(), "\x1b[2J\x1b[H This Function does not work .\n    Hit return key . ");
  EXPECT_EQ(t.pos, t.input.size());
}

}  // namespace
