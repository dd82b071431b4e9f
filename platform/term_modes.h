// The operator's terminal modes and the signals around them. The user's
// settings are kept and put back on every way out; single keys and typed
// lines each have a mode of their own. The signals that end or stop the
// program take effect at a keyboard or line read, and Ctrl-Z hands the
// terminal back while the program is stopped.
#pragma once
#include <cstddef>

enum term_mode { MODE_USER, MODE_KEY, MODE_LINE };

// Reads the user's settings of standard input (when it is a terminal),
// derives the key and line modes from them and installs the signal
// handling: the signals that end or stop the program are caught (see
// term_act_on_signals), SIGPIPE and SIGXFSZ ignored so that the write
// fails instead, and a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGSYS) puts the terminal back before the program dies of it, except
// under a sanitizer, whose handlers stay. While the program runs, `take_typed_ahead` is called before
// the key mode is left for another mode; `release_output` is called
// before the screen is reset on the way out and at a stop.
void term_modes_start(void (*take_typed_ahead)(), void (*release_output)());

bool term_in_tty();   // standard input is a terminal: modes and translation
bool term_out_tty();  // standard output is a terminal: reset on the way out

term_mode term_mode_now();
void term_mode_set(term_mode m);

// Resets the screen and puts the user's settings back; once only, and
// after it the key mode is no longer taken.
void term_restore();

// Follows what the program writes to the screen, so that a resume after
// Ctrl-Z can hide the text cursor again if it was hidden.
void term_note_output(const char* data, std::size_t n);

// Acts on a signal that came in: ends the program (status 128 + signal)
// or stops it until it is continued.
void term_act_on_signals();

// Waits until standard input can be read or timeout_ms (-1: for ever) has
// passed, acting on the signals that come in meanwhile: a signal that
// arrives while waiting ends the wait at once. Returns >0 when input can
// be read, 0 on the time-out, <0 when standard input fails.
int term_wait_input(int timeout_ms);
