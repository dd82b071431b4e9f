// The output buffer and the input rules shared by every terminal backend.
#include "platform/term.h"

#include "platform/messages.h"
#include "platform/screen_model.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

term_backend* current = nullptr;
char out_buf[8192];
std::size_t out_len = 0;
bool input_ended = false;
void (*end_hooks[8])();
char end_note[2048];
char end_note_shown[2048 + 8 * 64];
int end_hook_count = 0;
void (*wait_hook)() = nullptr;  // run before each wait for input
screen_model screen;

// When the screen was last brought up to date: the last flush, or the
// last key or line read (the output was flushed before it, and what the
// program prints in answer to the key goes out with the next read).
timespec last_flush{};

long ms_since(const timespec& t) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - t.tv_sec) * 1000L + (now.tv_nsec - t.tv_nsec) / 1000000L;
}

int after_read(int c) {
  clock_gettime(CLOCK_MONOTONIC, &last_flush);
  if (c == TERM_EOF) {
    if (input_ended) term_end(0);
    input_ended = true;
  }
  return c;
}

}  // namespace

void term_use(term_backend* backend) {
  current = backend;
  out_len = 0;
  input_ended = false;
  screen_reset(&screen, false);
}

void term_screen_start(bool utf8) { screen_reset(&screen, utf8); }
bool term_utf8() { return screen.utf8; }

void term_repaint() {
  term_flush();
  if (!current) return;
  static char painted[SCREEN_RENDER_MAX];
  current->repaint(painted, screen_render(&screen, painted));
}

bool term_cursor_hidden() { return screen.cursor_hidden; }

bool term_input_over() { return input_ended; }

term_backend* term_current() { return current; }

void term_flush() {
  if (out_len && current) {
    screen_feed(&screen, out_buf, out_len);
    current->write(out_buf, out_len);
  }
  out_len = 0;
  clock_gettime(CLOCK_MONOTONIC, &last_flush);
}

void term_flush_due() {
  if (!out_len || ms_since(last_flush) < TERM_FLUSH_INTERVAL_MS) return;
  // Between reads the keyboard gives single keys without echo (keys typed
  // meanwhile wait for the program's next read, as on the station), and
  // is in that mode before the operator sees the output.
  if (current) current->prepare_read(false);
  term_flush();
}

void term_write(const char* data, std::size_t n) {
  bool line_end = std::memchr(data, '\n', n) != nullptr;
  while (n) {
    if (out_len == sizeof out_buf) term_flush();
    std::size_t room = sizeof out_buf - out_len;
    std::size_t k = n < room ? n : room;
    std::memcpy(out_buf + out_len, data, k);
    out_len += k;
    data += k;
    n -= k;
  }
  if (line_end) term_flush_due();
}

void term_putc(int c) {
  char ch = static_cast<char>(c);
  term_write(&ch, 1);
}

void term_puts(const char* text) { term_write(text, std::strlen(text)); }

void term_printf(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return;
  term_write(buf, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

int term_key() {
  if (wait_hook) wait_hook();
  if (current) current->prepare_read(false);
  term_flush();
  if (!current) return TERM_EOF;
  return after_read(current->key_read());
}

bool term_key_ready() {
  if (current) current->prepare_read(false);
  term_flush();
  return current && current->key_ready();
}

int term_line_char() {
  if (wait_hook) wait_hook();
  if (current) current->prepare_read(true);
  // The text cursor stands where the answer is typed.
  if (screen.cursor_hidden) term_puts("\x1b[>5l\x1b[?25h");
  term_flush();
  if (!current) return TERM_EOF;
  return after_read(current->line_read());
}

void term_poll_signals() {
  if (current) current->poll_signals();
}

void term_end_note(const char* line) {
  std::snprintf(end_note, sizeof end_note, "%s", line ? line : "");
}

const char* term_end_note_text() { return end_note; }

void term_at_wait(void (*hook)()) { wait_hook = hook; }

const char* term_end_note_shown() {
  std::size_t n = 0;
  end_note_shown[0] = '\0';
  for (const char* p = end_note; *p;) {
    const char* nl = std::strchr(p, '\n');
    int len = static_cast<int>(nl ? nl - p : static_cast<long>(std::strlen(p)));
    int k = std::snprintf(end_note_shown + n, sizeof end_note_shown - n, "%s: %.*s\n", platform_program_name(), len, p);
    if (k < 0 || static_cast<std::size_t>(k) >= sizeof end_note_shown - n) break;
    n += static_cast<std::size_t>(k);
    p = nl ? nl + 1 : p + len;
  }
  return end_note_shown;
}

void term_at_end(void (*hook)()) {
  if (end_hook_count < 8) end_hooks[end_hook_count++] = hook;
}

namespace {

void run_end_hooks() {
  term_flush();
  while (end_hook_count > 0) end_hooks[--end_hook_count]();
}

// Only a test can get here (the programs always have a terminal): a
// routine that wanted to end the program ran without the scripted terminal
// that would have said so. Fail loudly rather than exit 0.
[[noreturn]] void end_without_terminal(int status) {
  std::fprintf(stderr, "program end (status %d) with no terminal installed\n", status);
  std::_Exit(97);
}

}  // namespace

void term_end(int status) {
  run_end_hooks();
  if (current) current->end(status);
  end_without_terminal(status);
}

void term_end_signal(int sig) {
  run_end_hooks();
  if (current) current->end_signal(sig);
  end_without_terminal(128 + sig);
}
