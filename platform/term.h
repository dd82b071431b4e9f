// The terminal seam. Everything the console shows goes out through one
// output buffer here, and every key and typed line comes in through here.
// A backend does the real work: the Linux terminal (term_linux.cc) for the
// programs, a scripted one for tests.
#pragma once
#include <cstddef>

constexpr int TERM_EOF = -1;

struct term_backend {
  virtual ~term_backend() = default;
  // Shows the bytes on the screen, as they are.
  virtual void write(const char* data, std::size_t n) = 0;
  // The next byte of a key, unechoed and without waiting for Return, the
  // way the DOS console delivered it: a cursor key arrives as 0 and its
  // scan code (0 72 up, 0 80 down, 0 75 left, 0 77 right), backspace as 8.
  // Waits for a key; TERM_EOF at the end of input.
  virtual int key_read() = 0;
  // True when key_read would return at once.
  virtual bool key_ready() = 0;
  // The next byte of a typed line (echoed, edited, delivered after
  // Return). TERM_EOF at the end of input.
  virtual int line_read() = 0;
  // Called before the output is flushed for a key read (line false) or a
  // line read (line true), so that the terminal is already in the mode
  // for that read when the operator sees the screen.
  virtual void prepare_read(bool line) { (void)line; }
  // Lets a signal that ends or stops the program take effect now, as it
  // would at a key or line read.
  virtual void poll_signals() {}
  // Paints the whole screen again with these bytes. A backend that draws
  // no screen (the command run) has nothing to paint.
  virtual void repaint(const char* data, std::size_t n) { write(data, n); }
  // Ends the program with the given exit status, leaving the terminal as
  // it was found.
  [[noreturn]] virtual void end(int status) = 0;
  // Ends the program because the signal sig came in: the terminal left
  // clean, then the program dies of that signal where the backend can.
  [[noreturn]] virtual void end_signal(int sig) {
    end(128 + sig);
    __builtin_unreachable();  // end does not return
  }
};

// Selects the backend; the programs install the Linux terminal at start.
void term_use(term_backend* backend);
term_backend* term_current();

// Buffered output, in call order. The buffer is flushed before every wait
// for input and every pause, so the screen is always current.
void term_putc(int c);
void term_write(const char* data, std::size_t n);
void term_puts(const char* text);  // no line break added
void term_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void term_flush();
// Flushes when something is waiting and the last flush (or the last key
// or line read) is more than TERM_FLUSH_INTERVAL_MS ago: called while the program works without
// reading the keyboard (at a line end, before each monitor exchange), so
// that what it prints (a transfer table, a counter, a link report) is seen
// as it goes, while a menu still shows each key's result in one write.
void term_flush_due();
constexpr long TERM_FLUSH_INTERVAL_MS = 40;

// Input. Each flushes the output first. The first read that meets the end
// of input returns TERM_EOF; any read after that ends the program
// (term_end(0)), so a procedure never spins on an exhausted input.
int term_key();        // waits; TERM_EOF
bool term_key_ready();  // never waits
int term_line_char();   // waits; TERM_EOF

// A place where the program waits without reading the keyboard (a link
// that does not answer): Ctrl-C and the other signals that end or stop
// the program take effect here too.
void term_poll_signals();

// A line shown once the terminal has been left as it was found, when the
// program ends (a transfer cut short says how far it got): it stays on
// the screen below whatever the shell prints next. The last one set
// counts; nullptr drops it. The text is copied; its lines carry no
// program name (the way out puts it before each).
void term_end_note(const char* line);
const char* term_end_note_text();  // "" when none
// The note as it is shown: each of its lines after the program's name
// ("kq5adj: ...") and ended by a line break; "" when there is none.
const char* term_end_note_shown();

// Flushes, runs the exit hooks (last registered first) and ends the
// program through the backend.
[[noreturn]] void term_end(int status);
// The same for a program ended by the signal sig (Ctrl-C, a hang-up): it
// dies of that signal, so that whoever started it sees why it ended.
[[noreturn]] void term_end_signal(int sig);
void term_at_end(void (*hook)());
// Runs `hook` each time the program is about to read a key or a
// character of a typed line, so that what it keeps elsewhere can be
// brought up to date before it waits for the operator; nullptr: none.
void term_at_wait(void (*hook)());
// The end of input has been met (the way out then clears the screen).
bool term_input_over();

// The screen as it has been drawn, followed from every byte that goes out
// (platform/screen_model.h). term_screen_start begins afresh on an empty
// screen (utf8: the terminal reads UTF-8, so a character's bytes share a
// cell); term_repaint flushes and paints the whole screen again from it:
// characters, attributes, the cursor's place and its hidden or shown mode.
void term_screen_start(bool utf8);
bool term_utf8();  // the terminal reads UTF-8
void term_repaint();
bool term_cursor_hidden();
