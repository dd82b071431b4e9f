// The special adjust menu (a typed digit chooses one of the special
// procedures) and the video level procedure, which finds the factor by
// which the monitor scales contrast for a 1.0 Vpp video input.
#include "kq5_map.h"
#include "kq5adj.h"

namespace {

void contrast_set(int16_t n, int16_t d) {
  // 255 x n / d, which is n itself while d is 255.
  writedata(CMD_DAC_WRITE, DAC_CONTRAST, static_cast<uint16_t>(255 * n / d));
}

}  // namespace

void special_adjust_menu() {
  static const menu_choice choices[] = {
      {'1', true, video_level_adjust}, {'2', true, daf_adjust}, {'3', true, colour_6550_calc},
      {'4', true, vosc_menu},          {'5', true, nullptr},    {'6', true, nullptr},
      {'7', true, nullptr},            {'8', true, nullptr},    {'9', true, final_tune},
  };
  choice_menu_run("<< SPECIAL ADUST MENU >>\n"
                  "\n"
                  "1:VIDEO 1.0Vpp ADJUST\n"
                  "2:DAF ADJUST\n"
                  "3:COLOR ADJUST\n"
                  "4:V.OSC ADJUST\n"
                  "5:\n"
                  "6:\n"
                  "7:\n"
                  "8:\n"
                  "9:Final TUNE\n"
                  "\n"
                  "Which data do you wanna change ( 1 - 9  ,  e:exit ) ? -> ",
                  choices);
}

void video_level_adjust() {
  scr_clear();
  term_puts("<< VIDEO LEVEL ADJUST MODE >>\n"
            "\n"
            " Please set video level at 1.0Vpp .\n"
            "    then hit return key ! ");
  line_skip();
  term_puts("\n"
            " Please adjust CONTRAST(1.0Vpp) using CURSOR KEY .\n"
            "\n"
            "    If you finished adjustment HIT RETURN KEY !\n"
            "\n");
  writedata(CMD_DAC_WRITE, DAC_CONTRAST, 255);

  // The fraction n / d: the three dashes at columns 39 to 41 of row 15 are
  // the bar, n stands above it and d below.
  scr_locate(1, 15);
  term_puts("Contrast(1.0Vpp) = Contrast(0.7Vpp) x --- ");
  uint16_t word = 0;
  readdata(CMD_EE_READ0, EE_VIDEO_LEVEL, &word);
  int16_t n = static_cast<int16_t>(word & 0xFF);
  const int16_t d = 255;
  contrast_set(n, d);
  scr_locate(40, 14);
  term_printf("%2x", static_cast<unsigned>(n));
  scr_locate(40, 16);
  term_printf("%2x", static_cast<unsigned>(d));
  scr_locate(42, 15);

  for (;;) {
    int16_t key = key_get();
    if (key == KEY_RETURN) break;
    if (key == KEY_UP || key == KEY_RIGHT) {
      if (n > 254)
        n = 255;
      else if (n < d)
        n++;
    } else if (key == KEY_DOWN || key == KEY_LEFT) {
      if (n < 1)
        n = 0;
      else
        n--;
    }
    // Every key but Return sends the preview once, changed or not.
    scr_locate(40, 14);
    term_printf("%2x", static_cast<unsigned>(n));
    contrast_set(n, d);
  }

  // Return stores the factor, keeping the high byte as it is now.
  readdata(CMD_EE_READ0, EE_VIDEO_LEVEL, &word);
  word = static_cast<uint16_t>((word & 0xFF00) | (static_cast<uint16_t>(n) & 0xFF));
  writedata(CMD_EE_WRITE0, EE_VIDEO_LEVEL, word);
  writedata(CMD_DAC_WRITE, DAC_CONTRAST, 255);
  eeprom_settle();
}
