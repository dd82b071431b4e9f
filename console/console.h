// The console shared by kq5adj and p4nadj: escape-sequence screen control,
// fixed-width field output, keys, the two-column menu engine and the
// operator input routines. Built once for both programs; each program
// fixes the capacity of its menu records (menu_record below).
#pragma once
#include <cstddef>
#include <cstdint>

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
// Writes exactly `width` columns: the text as far as it fits (never more
// than `limit` bytes of it, for a field that may lack its terminating
// zero), then blanks. A TAB goes out as the blanks up to the next tab stop
// (every eighth column from the field's start, which is column 1 or 41),
// as the station console wrote it, but never beyond the field, so that
// what stands to its right (an item's value) stays; the blanks take the
// current attributes, so a bar covers the whole field.
void scr_put_text(const char* text, std::size_t limit, int16_t width);

// A name from a data file or a typed answer (a file name, a set or flag
// name) ready to be printed: control bytes, which would act on the
// terminal, and bytes it cannot draw as characters are shown as '?'; other
// bytes go through the console's code page as every text does. Returns
// buf->text.
struct shown_name {
  char text[4096];
};
const char* name_shown(const char* name, shown_name* buf);

// Waits for a key and returns its code (KEY_UP..KEY_RIGHT, 27 for ESC
// pressed twice, otherwise the character). Ends the program at the end of
// input.
int16_t key_get();

// One menu or value list. Only the capacity differs between the programs:
// each names its own record type once (for instance
// `using menu_rec = menu_record<38, 80, 38>;`), and every menu of that
// program is a static record of that type.
template <int ITEMS, int TITLE_LEN, int LABEL_LEN>
struct menu_record {
  static constexpr int max_items = ITEMS;
  static constexpr int title_len = TITLE_LEN;
  static constexpr int label_len = LABEL_LEN;
  int16_t cursor;
  int16_t count;
  char title[TITLE_LEN];
  char label[ITEMS][LABEL_LEN];
  int16_t int_value[ITEMS];
  float float_value[ITEMS];
};

// Copies a title or label into a record's field in constant
// initialisation. A text that fills its field exactly is kept without a
// terminating zero (the engine reads a field only within its size); a
// longer one is not a constant expression, so it stops the build.
template <std::size_t LEN>
constexpr void menu_text_set(char (&field)[LEN], const char* text) {
  std::size_t i = 0;
  for (; text[i] != '\0'; i++) field[i] = text[i];
  if (i < LEN) field[i] = '\0';
}

// The record of a value list whose table rows carry the item labels, so
// that each label sits in one row with what the item drives: item i shows
// rows[i].label, items from N to COUNT - 1 have empty labels, every value
// starts at 0 and the cursor on the first item. For constinit records.
template <typename Rec, int16_t COUNT, typename Row, std::size_t N>
constexpr Rec menu_from_rows(const char* title, const Row (&rows)[N]) {
  static_assert(N <= COUNT && COUNT <= Rec::max_items);
  Rec m{};
  m.cursor = 0;
  m.count = COUNT;
  menu_text_set(m.title, title);
  for (std::size_t i = 0; i < N; i++) menu_text_set(m.label[i], rows[i].label);
  return m;
}

// What the menu engine works on: a record of any capacity, seen through
// its fields and sizes.
struct menu_view {
  int16_t* cursor;
  const int16_t* count;
  int16_t capacity;
  const char* title;
  std::size_t title_len;
  const char* label;  // label i starts at label + i * label_len
  std::size_t label_len;
  int16_t* int_value;
  float* float_value;
};

template <int I, int T, int L>
menu_view menu_view_of(menu_record<I, T, L>* menu) {
  return {&menu->cursor, &menu->count, static_cast<int16_t>(I), menu->title, T, menu->label[0], L,
          menu->int_value, menu->float_value};
}

int16_t menu_draw(menu_view menu, int16_t show_int, int16_t show_float);
int16_t menu_navigate(menu_view menu);
void menu_redraw_item(menu_view menu, int16_t value_mode, int16_t show_float);

template <int I, int T, int L>
int16_t menu_draw(menu_record<I, T, L>* menu, int16_t show_int, int16_t show_float) {
  return menu_draw(menu_view_of(menu), show_int, show_float);
}
template <int I, int T, int L>
int16_t menu_navigate(menu_record<I, T, L>* menu) {
  return menu_navigate(menu_view_of(menu));
}
template <int I, int T, int L>
void menu_redraw_item(menu_record<I, T, L>* menu, int16_t value_mode, int16_t show_float) {
  menu_redraw_item(menu_view_of(menu), value_mode, show_float);
}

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
// The answer to a y/n question or a numbered choice: its first character,
// the rest of its line dropped. Return alone makes the line feed the
// answer, and the line after it is dropped too.
int answer_char();
// Blinking "Hit any key" prompt; returns the key without echo.
int wait_any_key();
// A waiting key, or 0 when none; never waits.
int key_poll();
