// What the terminal shows, kept from the bytes written to it: the 80 x 25
// characters with their display attributes, the cursor and whether the
// text cursor is hidden. It follows the few sequences the programs write
// (erase, cursor position and moves, SGR attributes, the cursor's hide and
// show modes, line feeds, TABs, scrolling at the bottom) and can paint the
// whole screen again from what it holds, after something else has written
// over it or the terminal has lost it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

// Display attributes of a cell or of the pen.
constexpr uint8_t ATTR_BOLD = 1;
constexpr uint8_t ATTR_UNDERLINE = 2;
constexpr uint8_t ATTR_BLINK = 4;
constexpr uint8_t ATTR_REVERSE = 8;

struct screen_pen {
  uint8_t attrs = 0;
  uint8_t fg = 0;  // SGR colour 30-37, 0 for the terminal's own
  uint8_t bg = 0;  // SGR colour 40-47, 0 for the terminal's own
  bool operator==(const screen_pen&) const = default;
};

struct screen_cell {
  char bytes[4];  // the character as written (a UTF-8 sequence kept whole)
  uint8_t len;    // 0: erased, shown as a blank
  screen_pen pen;
};

struct screen_model {
  screen_cell cells[SCREEN_ROWS][SCREEN_COLS];
  int row, col;  // 0-based; col == SCREEN_COLS: the next character wraps
  screen_pen pen;
  bool cursor_hidden;
  bool utf8;  // bytes of a UTF-8 sequence share one cell
  // The sequence being read.
  int state;
  char priv;  // '?' or '>' after ESC [, else 0
  int params[8];
  int param_count;
  // ESC 7 / ESC 8.
  int saved_row, saved_col;
  screen_pen saved_pen;
};

// An empty screen, cursor at the top left and shown, attributes off.
void screen_reset(screen_model* s, bool utf8);
// Follows n bytes written to the terminal. A line feed also returns the
// carriage, as the terminal's output processing does.
void screen_feed(screen_model* s, const char* data, std::size_t n);

// Room enough for any screen screen_render paints.
constexpr std::size_t SCREEN_RENDER_MAX = 56 * 1024;
// The bytes that paint the whole screen again as the model holds it:
// erase, every row's cells with their attributes, then the pen, the
// cursor's place and its hidden or shown mode. Returns how many bytes of
// `out` (at least SCREEN_RENDER_MAX) it used.
std::size_t screen_render(const screen_model* s, char* out);
