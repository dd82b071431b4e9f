// The two-column menu engine shared by every menu and value list.
#include <cstring>

#include "console/console.h"

namespace {

// The number of items the engine works with: the record's count, kept
// within the record so a wrong count can never reach outside it.
int16_t items_of(const menu_view& menu) {
  int16_t n = *menu.count;
  if (n < 1) return 1;
  if (n > menu.capacity) return menu.capacity;
  return n;
}

// The item the bar starts on: the stored cursor, or item 0 when the stored
// value is not an item of this menu.
int16_t start_item(const menu_view& menu) {
  int16_t i = *menu.cursor;
  return (i >= 0 && i < items_of(menu)) ? i : 0;
}

struct place {
  int16_t column;
  int16_t row;
};

place place_of(const menu_view& menu, int16_t i) {
  int16_t r = static_cast<int16_t>(items_of(menu) / 2);
  if (i <= r - 1) return {1, static_cast<int16_t>(3 + i)};
  return {41, static_cast<int16_t>(3 + i - r)};
}

void put_label(const menu_view& menu, int16_t i) {
  scr_put_text(menu.label + static_cast<std::size_t>(i) * menu.label_len, menu.label_len, 25);
}

void put_int(const menu_view& menu, int16_t i) {
  term_printf("%4x", static_cast<unsigned>(static_cast<uint16_t>(menu.int_value[i])));
}

void put_float(const menu_view& menu, int16_t i) {
  term_printf("%4.1f", static_cast<double>(menu.float_value[i]));
}

}  // namespace

int16_t menu_draw(menu_view menu, int16_t show_int, int16_t show_float) {
  scr_cursor_off();
  scr_locate(1, 1);
  scr_put_text(menu.title, menu.title_len, 79);
  int16_t n = items_of(menu);
  for (int16_t i = 0; i < n; i++) {
    place p = place_of(menu, i);
    scr_locate(p.column, p.row);
    put_label(menu, i);
    if (show_int == 1) {
      scr_locate(static_cast<int16_t>(p.column + 29), p.row);
      put_int(menu, i);
    }
    if (show_float == 1) {
      scr_locate(static_cast<int16_t>(p.column + 34), p.row);
      put_float(menu, i);
    }
  }
  return menu_navigate(menu);
}

int16_t menu_navigate(menu_view menu) {
  int16_t n = items_of(menu);
  int16_t r = static_cast<int16_t>(n / 2);
  scr_cursor_off();
  int16_t i = start_item(menu);
  place p = place_of(menu, i);
  int16_t k;
  for (;;) {
    scr_locate(p.column, p.row);
    scr_reverse();
    put_label(menu, i);
    scr_normal();
    scr_locate(p.column, p.row);

    k = key_get();
    put_label(menu, i);  // removes the bar

    int16_t t = -1;
    if (k == 'E' || k == 'Q' || k == 'W') t = static_cast<int16_t>(k - 55);
    if (k == 'e' || k == 'q' || k == 'w') t = static_cast<int16_t>(k - 87);
    if (t >= 0) {
      if (t >= n) return k;
      i = t;
      p = place_of(menu, i);
      break;
    }
    if (k == KEY_RETURN) break;
    if (k == KEY_ESC) {
      *menu.cursor = i;
      return KEY_ESC;
    }
    if (k == KEY_UP) {
      p.row--;
      if (p.row < 3) {
        p.column = p.column == 1 ? 41 : 1;
        p.row = static_cast<int16_t>(r + 2);
      }
    } else if (k == KEY_DOWN) {
      p.row++;
      if (p.row > r + 2) {
        p.column = p.column == 1 ? 41 : 1;
        p.row = 3;
      }
    } else if (k == KEY_LEFT || k == KEY_RIGHT) {
      p.column = p.column == 1 ? 41 : 1;
    } else {
      continue;  // any other key leaves the bar where it is
    }
    i = static_cast<int16_t>(p.column == 1 ? p.row - 3 : r + p.row - 3);
    // A position without an item (a one-item menu, an odd count) puts the
    // bar back on item 0 rather than outside the record.
    if (i < 0 || i >= n) i = 0;
    p = place_of(menu, i);
  }
  scr_underline();
  scr_locate(p.column, p.row);
  put_label(menu, i);
  *menu.cursor = i;
  scr_normal();
  return k;
}

void menu_redraw_item(menu_view menu, int16_t value_mode, int16_t show_float) {
  scr_cursor_off();
  int16_t i = start_item(menu);
  place p = place_of(menu, i);
  scr_locate(p.column, p.row);
  put_label(menu, i);
  if (value_mode == 1) {
    scr_locate(static_cast<int16_t>(p.column + 29), p.row);
    put_int(menu, i);
  } else if (value_mode == 2) {
    scr_reverse();
    scr_locate(static_cast<int16_t>(p.column + 29), p.row);
    put_int(menu, i);
    scr_underline();
  }
  if (show_float == 1) {
    scr_locate(static_cast<int16_t>(p.column + 34), p.row);
    put_float(menu, i);
  }
}
