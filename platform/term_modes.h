// The operator's terminal modes and the signals around them. The user's
// settings are kept and put back on every way out; while the program runs
// the keyboard gives single keys (typed answers are edited and echoed by
// the terminal layer itself). The signals that end or stop the
// program take effect at a keyboard or line read, and Ctrl-Z hands the
// terminal back while the program is stopped; continued, the program
// takes it again only in the foreground.
#pragma once
#include <cstddef>

// The keyboard gives single keys without echo (MODE_KEY) for key reads
// and typed answers alike, or is as the user had it (MODE_USER).
enum term_mode { MODE_USER, MODE_KEY };

// Reads the user's settings of standard input (when it is a terminal),
// derives the key mode from them and installs the signal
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
// A control character of the user's settings (VERASE, VKILL, VWERASE,
// VEOF, ...), 0 when it is disabled or standard input is no terminal.
unsigned char term_user_char(int index);

// Resets the screen (attributes off, text cursor shown; cleared too when
// clear is true) and puts the user's settings back; once only, and after
// it the key mode is no longer taken.
void term_restore(bool clear = false);

// Ends the program by the signal sig, its default action restored.
[[noreturn]] void term_die_of(int sig);

// Acts on a signal that came in: ends the program (term_end_signal),
// stops it until it is continued (and ends it then when an ending signal
// came in meanwhile), or paints the screen again after a resume (SIGCONT)
// or a change of the terminal's size (SIGWINCH), in the foreground only.
void term_act_on_signals();

// The operator's terminal has hung up (the window was closed, the line
// dropped): its end of input comes a moment before its SIGHUP.
bool term_hung_up();

// Waits until standard input can be read or timeout_ms (-1: for ever) has
// passed, acting on the signals that come in meanwhile: a signal that
// arrives while waiting ends the wait at once. A program continued in the
// background takes the terminal back first, which stops it (SIGTTOU)
// until it is in the foreground. Returns >0 when input can
// be read, 0 on the time-out, <0 when standard input fails.
int term_wait_input(int timeout_ms);
