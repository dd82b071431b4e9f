// Both programs behaving as full-screen terminal programs: the screen put
// right again on request, after a stop and after a change of size; the
// terminal left clean by a signal; the text cursor shown at typed answers,
// cursor keys kept out of them, a Return typed ahead kept; the menu bar
// whole over labels with TABs.
#include <signal.h>

#include <string>
#include <vector>

#include "harness/sim_files.h"
#include "harness/terminal.h"

namespace {

// p4nadj's service menu: 16 items, eight a column.
int service_row(int i) { return 3 + i % 8; }
int service_col(int i) { return i < 8 ? 1 : 41; }
const int READ_ITEM = 11;  // "12) Read  EEPROM data\t\t "
const int WRITE_ITEM = 12;  // "13) Write EEPROM data\t\t "

void start_service_on(e2e_terminal& t, int i) {
  t.write_file("menuptr.usp", std::to_string(i) + "\r\n");
  e2e_p4n_timings(t);
  ASSERT_TRUE(t.start(P4NADJ_PATH, {"--sim", "--service"}));
  ASSERT_TRUE(t.wait_reverse(service_row(i), service_col(i), 21));
  ASSERT_TRUE(t.wait_key_mode());
}

TEST(FullScreen, BarCoversLabelsWithTabs) {
  e2e_terminal t;
  start_service_on(t, READ_ITEM);
  // "12) Read  EEPROM data", two TABs to column 73, a blank and the
  // field's last blank: the bar runs from column 41 to 74.
  const int row = service_row(READ_ITEM);
  ASSERT_TRUE(t.wait_reverse(row, 41, 34));
  EXPECT_EQ(t.text(row, 41, 34), "12) Read  EEPROM data" + std::string(13, ' '));
  EXPECT_FALSE(t.cell(row, 75).reverse);
  t.key_down();
  ASSERT_TRUE(t.wait_reverse(service_row(WRITE_ITEM), 41, 34));
  EXPECT_TRUE(t.is_plain(row, 41, 40));  // the bar taken away whole
  t.type("e");
  EXPECT_TRUE(t.wait_exit_status(0));
}

}  // namespace
