// The screen as the terminal shows it, followed byte by byte.
#include "platform/screen_model.h"

#include <cstdio>
#include <cstring>

namespace {

// Each byte passes through one of these states, held in the model between calls. GROUND writes
// characters and acts on control bytes, ESCAPE looks at the byte after ESC, and CSI gathers
// parameters until a final byte sends them to dispatch. GROUND has to stay first: screen_reset
// zeroes the model and relies on zero meaning GROUND.
enum { GROUND, ESCAPE, CSI };

constexpr int TAB_WIDTH = 8;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Blanks the cells from `from` up to but not including `to`. The old bytes stay in the cell; len 0
// alone marks it as empty.
void erase_cells(screen_model* s, int row, int from, int to) {
  for (int c = from; c < to; c++) {
    screen_cell& cell = s->cells[row][c];
    cell.len = 0;
    // An erased cell keeps the pen's background, as the terminal fills it.
    cell.pen = screen_pen{0, 0, s->pen.bg};
  }
}

void line_feed(screen_model* s) {
  s->col = 0;
  if (s->row < SCREEN_ROWS - 1) {
    s->row++;
    return;
  }
  // The rows overlap, so this has to be memmove. Rows 1 to 24 move up to 0 to 23, and the last row
  // is then erased because it still holds its old text.
  std::memmove(s->cells[0], s->cells[1], sizeof s->cells[0] * (SCREEN_ROWS - 1));
  erase_cells(s, SCREEN_ROWS - 1, 0, SCREEN_COLS);
}

// A missing, empty (-1) or zero parameter gives the fallback, so ESC [ 0 A moves up one row just
// as ESC [ A does.
int param(const screen_model* s, int i, int fallback) {
  return i < s->param_count && s->params[i] > 0 ? s->params[i] : fallback;
}

void set_attributes(screen_model* s) {
  if (s->param_count == 0) {
    s->pen = screen_pen{};
    return;
  }
  for (int i = 0; i < s->param_count; i++) {
    // An empty parameter counts as 0. Parameters apply from left to right, so ESC [ 1 ; m sets
    // bold and then resets the pen.
    int p = s->params[i] < 0 ? 0 : s->params[i];
    screen_pen& pen = s->pen;
    switch (p) {
      case 0: pen = screen_pen{}; break;
      case 1: pen.attrs |= ATTR_BOLD; break;
      case 4: pen.attrs |= ATTR_UNDERLINE; break;
      case 5: pen.attrs |= ATTR_BLINK; break;
      case 7: pen.attrs |= ATTR_REVERSE; break;
      case 22: pen.attrs &= static_cast<uint8_t>(~ATTR_BOLD); break;
      case 24: pen.attrs &= static_cast<uint8_t>(~ATTR_UNDERLINE); break;
      case 25: pen.attrs &= static_cast<uint8_t>(~ATTR_BLINK); break;
      case 27: pen.attrs &= static_cast<uint8_t>(~ATTR_REVERSE); break;
      case 39: pen.fg = 0; break;
      case 49: pen.bg = 0; break;
      default:
        // The SGR number itself is stored, 31 for ESC [ 31 m, so put_pen can print it back
        // unchanged and 0 stays free for the default colour.
        if (p >= 30 && p <= 37) pen.fg = static_cast<uint8_t>(p);
        if (p >= 40 && p <= 47) pen.bg = static_cast<uint8_t>(p);
        break;
    }
  }
}

void dispatch(screen_model* s, unsigned char f) {
  if (s->priv) {
    bool set = f == 'h';
    if (f != 'h' && f != 'l') return;
    for (int i = 0; i < s->param_count; i++) {
      // The two modes have opposite senses: ?25 set shows the cursor, while >5 set hides it.
      if (s->priv == '?' && s->params[i] == 25) s->cursor_hidden = !set;
      if (s->priv == '>' && s->params[i] == 5) s->cursor_hidden = set;
    }
    return;
  }
  // With a wrap pending, s->col is 80, one past the row. Moves and erases count from column 79
  // instead, which also keeps col + 1 within the row. Cases that store a column drop the pending
  // wrap; J, K and m leave it.
  int col = s->col < SCREEN_COLS ? s->col : SCREEN_COLS - 1;
  switch (f) {
    case 'H':
    case 'f':
      // Positions arrive 1-based and are clamped before becoming 0-based: ESC [ 99 ; 200 H lands
      // on row 24, column 79.
      s->row = clamp(param(s, 0, 1), 1, SCREEN_ROWS) - 1;
      s->col = clamp(param(s, 1, 1), 1, SCREEN_COLS) - 1;
      break;
    case 'A': s->row = clamp(s->row - param(s, 0, 1), 0, SCREEN_ROWS - 1); s->col = col; break;
    case 'B': s->row = clamp(s->row + param(s, 0, 1), 0, SCREEN_ROWS - 1); s->col = col; break;
    case 'C': s->col = clamp(col + param(s, 0, 1), 0, SCREEN_COLS - 1); break;
    case 'D': s->col = clamp(col - param(s, 0, 1), 0, SCREEN_COLS - 1); break;
    case 'G': s->col = clamp(param(s, 0, 1), 1, SCREEN_COLS) - 1; break;
    case 'd': s->row = clamp(param(s, 0, 1), 1, SCREEN_ROWS) - 1; s->col = col; break;
    case 'J': {
      int how = param(s, 0, 0);
      if (how == 0) {
        erase_cells(s, s->row, col, SCREEN_COLS);
        for (int r = s->row + 1; r < SCREEN_ROWS; r++) erase_cells(s, r, 0, SCREEN_COLS);
      } else if (how == 1) {
        for (int r = 0; r < s->row; r++) erase_cells(s, r, 0, SCREEN_COLS);
        erase_cells(s, s->row, 0, col + 1);
      } else if (how == 2 || how == 3) {
        for (int r = 0; r < SCREEN_ROWS; r++) erase_cells(s, r, 0, SCREEN_COLS);
      }
      break;
    }
    case 'K': {
      int how = param(s, 0, 0);
      if (how == 0) erase_cells(s, s->row, col, SCREEN_COLS);
      if (how == 1) erase_cells(s, s->row, 0, col + 1);
      if (how == 2) erase_cells(s, s->row, 0, SCREEN_COLS);
      break;
    }
    case 'm': set_attributes(s); break;
    default: break;
  }
}

// The number of bytes a UTF-8 sequence that starts with b has, 1 when b
// does not start one.
int utf8_length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

void put_char(screen_model* s, unsigned char b) {
  // The rest of a UTF-8 character goes with its first byte.
  if (s->utf8 && (b & 0xC0) == 0x80 && s->col > 0) {
    screen_cell& prev = s->cells[s->row][s->col - 1];
    // Joins only while the previous cell's lead byte still expects more bytes. After 'x', whose
    // length is 1, a byte such as 0xA5 gets a cell of its own.
    if (prev.len > 0 && prev.len < utf8_length(static_cast<unsigned char>(prev.bytes[0]))) {
      prev.bytes[prev.len++] = static_cast<char>(b);
      return;
    }
  }
  // The wrap happens here, not when column 79 is filled, so a full last row does not scroll until
  // another character comes.
  if (s->col >= SCREEN_COLS) line_feed(s);
  screen_cell& cell = s->cells[s->row][s->col];
  cell.bytes[0] = static_cast<char>(b);
  cell.len = 1;
  cell.pen = s->pen;
  s->col++;
}

void ground(screen_model* s, unsigned char b) {
  switch (b) {
    case 0x1b: s->state = ESCAPE; return;
    case '\n': line_feed(s); return;
    case '\r': s->col = 0; return;
    case '\b':
      // Drops a pending wrap first, so backspace after a full row goes from 80 to 79 and then to
      // 78.
      if (s->col >= SCREEN_COLS) s->col = SCREEN_COLS - 1;
      if (s->col > 0) s->col--;
      return;
    case '\t': {
      int col = s->col < SCREEN_COLS ? s->col : SCREEN_COLS - 1;
      // Column 8 goes to 16; column 75 would go to 80 and is held at 79. A TAB never wraps.
      s->col = clamp((col / TAB_WIDTH + 1) * TAB_WIDTH, 0, SCREEN_COLS - 1);
      return;
    }
    default:
      if (b < 0x20 || b == 0x7f) return;  // the bell and other controls show nothing
      put_char(s, b);
      return;
  }
}

void escape(screen_model* s, unsigned char b) {
  // The default is that the sequence ends with this byte; only '[' and a second ESC choose another
  // state below.
  s->state = GROUND;
  switch (b) {
    case '[':
      s->state = CSI;
      s->priv = 0;
      s->param_count = 0;
      break;
    case '7':
      s->saved_row = s->row;
      s->saved_col = s->col;
      s->saved_pen = s->pen;
      break;
    case '8':
      // Without an earlier ESC 7 the saved values are those of screen_reset: top left, attributes
      // off. A saved column of 80 brings the pending wrap back.
      s->row = s->saved_row;
      s->col = s->saved_col;
      s->pen = s->saved_pen;
      break;
    case 'c': screen_reset(s, s->utf8); break;
    case 0x1b: s->state = ESCAPE; break;
    default: break;
  }
}

void csi(screen_model* s, unsigned char b) {
  if (b == 0x1b) {
    s->state = ESCAPE;
  } else if ((b == '?' || b == '>') && s->param_count == 0 && !s->priv) {
    s->priv = static_cast<char>(b);
  } else if (b >= '0' && b <= '9') {
    if (s->param_count == 0) s->params[s->param_count++] = 0;
    int& p = s->params[s->param_count - 1];
    if (p < 0) p = 0;
    // Growth stops at five digits, at most 99999, so adding a parameter to a row or column cannot
    // overflow.
    if (p < 10000) p = p * 10 + (b - '0');
  } else if (b == ';') {
    // A leading ';' means an empty first parameter: ESC [ ; 5 H gives -1 and 5, so row 0, column
    // 4. The array holds eight.
    if (s->param_count == 0) s->params[s->param_count++] = -1;
    if (s->param_count < 8) s->params[s->param_count++] = -1;
  } else if (b >= 0x40 && b <= 0x7e) {
    s->state = GROUND;
    dispatch(s, b);
  } else if (b < 0x20) {
    ground(s, b);  // a control inside a sequence acts on its own
    if (s->state == GROUND) s->state = CSI;
  }
}

// SGR for a pen, from all attributes off.
std::size_t put_pen(char* out, const screen_pen& pen) {
  std::size_t n = 0;
  auto add = [&](const char* t) {
    std::size_t k = std::strlen(t);
    std::memcpy(out + n, t, k);
    n += k;
  };
  add("\x1b[0");
  if (pen.attrs & ATTR_BOLD) add(";1");
  if (pen.attrs & ATTR_UNDERLINE) add(";4");
  if (pen.attrs & ATTR_BLINK) add(";5");
  if (pen.attrs & ATTR_REVERSE) add(";7");
  char colour[8];
  if (pen.fg) {
    std::snprintf(colour, sizeof colour, ";%d", pen.fg);
    add(colour);
  }
  if (pen.bg) {
    std::snprintf(colour, sizeof colour, ";%d", pen.bg);
    add(colour);
  }
  add("m");
  return n;
}

std::size_t put_locate(char* out, int row, int col) {
  // sprintf also writes a terminating zero, which is not counted; the next piece of output
  // overwrites it.
  return static_cast<std::size_t>(std::sprintf(out, "\x1b[%d;%dH", row + 1, col + 1));
}

std::size_t put_cell(char* out, const screen_cell& cell) {
  if (cell.len == 0) {
    out[0] = ' ';
    return 1;
  }
  std::memcpy(out, cell.bytes, cell.len);
  return cell.len;
}

bool is_blank(const screen_cell& cell) { return cell.len == 0 && cell.pen == screen_pen{}; }

}  // namespace

void screen_reset(screen_model* s, bool utf8) {
  *s = screen_model{};
  s->utf8 = utf8;
  s->pen = screen_pen{};
  s->saved_pen = screen_pen{};
  for (int r = 0; r < SCREEN_ROWS; r++) erase_cells(s, r, 0, SCREEN_COLS);
}

void screen_feed(screen_model* s, const char* data, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would fail the range checks.
    unsigned char b = static_cast<unsigned char>(data[i]);
    switch (s->state) {
      case GROUND: ground(s, b); break;
      case ESCAPE: escape(s, b); break;
      default: csi(s, b); break;
    }
  }
}

// The worst case is a pen change in every cell: 2000 cells of 18 + 4 bytes make 44000, and the
// positions, resets and ending add a few hundred, which fits SCREEN_RENDER_MAX. Recheck that sum
// if cells or pens grow.
std::size_t screen_render(const screen_model* s, char* out) {
  std::size_t n = 0;
  // Attributes go off before the erase, because erased cells take the pen's background.
  std::memcpy(out, "\x1b[0m\x1b[2J", 8);
  n = 8;
  for (int r = 0; r < SCREEN_ROWS; r++) {
    int last = SCREEN_COLS - 1;
    while (last >= 0 && is_blank(s->cells[r][last])) last--;
    // The erase has already painted such a row. Blank cells with a coloured background do not
    // count as blank and are written as spaces.
    if (last < 0) continue;
    n += put_locate(out + n, r, 0);
    screen_pen pen{};
    for (int c = 0; c <= last; c++) {
      const screen_cell& cell = s->cells[r][c];
      if (!(cell.pen == pen)) {
        pen = cell.pen;
        n += put_pen(out + n, pen);
      }
      n += put_cell(out + n, cell);
    }
    // Each row starts by assuming the pen is at its default, so it has to be put back here.
    if (!(pen == screen_pen{})) n += put_pen(out + n, screen_pen{});
  }
  if (s->col >= SCREEN_COLS) {
    // At the end of a row with the wrap still to come: its last cell is
    // written again, which leaves the terminal in the same state.
    const screen_cell& cell = s->cells[s->row][SCREEN_COLS - 1];
    n += put_locate(out + n, s->row, SCREEN_COLS - 1);
    n += put_pen(out + n, cell.pen);
    n += put_cell(out + n, cell);
  } else {
    n += put_locate(out + n, s->row, s->col);
  }
  // The model's pen comes last, since painting the cells changed it. SGR moves nothing, so a
  // pending wrap survives it.
  n += put_pen(out + n, s->pen);
  const char* mode = s->cursor_hidden ? "\x1b[>5h\x1b[?25l" : "\x1b[>5l\x1b[?25h";
  // Both mode strings are 11 bytes long; the count here and in the return must change with them.
  std::memcpy(out + n, mode, 11);
  return n + 11;
}
