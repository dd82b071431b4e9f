// The console shared by kq5adj and p4nadj: escape-sequence screen control,
// fixed-width field output, keys, the two-column menu engine and the
// operator input routines. Built once per program with that program's
// menu capacity (adj_config.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "adj_config.h"
#include "platform/term.h"

// Key codes of key_get; every other key comes back as its character code.
constexpr int16_t KEY_UP = 1;
constexpr int16_t KEY_DOWN = 2;
constexpr int16_t KEY_LEFT = 3;
constexpr int16_t KEY_RIGHT = 4;
constexpr int16_t KEY_ESC = 27;
constexpr int16_t KEY_RETURN = 13;

// Escape-sequence writers.
void scr_clear();       // erase the display (and home the cursor)
void scr_underline();   // SGR 4
void scr_reverse();     // SGR 7
void scr_normal();      // SGR 0
void scr_cursor_off();  // hide the text cursor
void scr_cursor_on();   // show the text cursor
void scr_locate(int16_t column, int16_t row);  // 1-based
void scr_put_num(int16_t n);
void scr_put_fixed(const char* text, int16_t width);
void scr_put_label(const char* text, int16_t width);  // width - 5 columns

// Waits for a key and returns its code (KEY_UP..KEY_RIGHT, 27 for ESC
// pressed twice, otherwise the character). Ends the program at the end of
// input.
int16_t key_get();

#if ADJ_HAS_DELAY_LOOP
// Busy-waits count x 1500 calibrated empty passes; returns count.
int16_t delay_loop(int16_t count);
#endif

// One menu or value list.
struct menu_rec {
  int16_t cursor;
  int16_t count;
  char title[MENU_TITLE_LEN];
  char label[MENU_MAX_ITEMS][MENU_LABEL_LEN];
  int16_t int_value[MENU_MAX_ITEMS];
  float float_value[MENU_MAX_ITEMS];
};

int16_t menu_draw(menu_rec* menu, int16_t show_int, int16_t show_float);
int16_t menu_navigate(menu_rec* menu);
void menu_redraw_item(menu_rec* menu, int16_t value_mode, int16_t show_float);

// Operator input from the echoed, line-buffered standard input.
// Reads up to and including the line feed; stores at most `size` bytes
// (no terminating zero is added) and stops at the end of input.
void line_get(char* buffer, std::size_t size);
// As line_get; true when at least one character came before the line feed.
int line_get_flag(char* buffer, std::size_t size);
// Discards input up to and including the next line feed (or end of input).
void line_skip();
// One character of standard input (the stream's get-character), TERM_EOF
// at the end of input.
int con_getc();
// Blinking "Hit any key" prompt; returns the key without echo.
int wait_any_key();
// A waiting key, or 0 when none; never waits.
int key_poll();
