// The exit statuses of both programs, the same for a menu run and a
// command run, so that a station script can tell a monitor that failed
// from a station that is broken. Every way out of a program ends with one
// of these; a signal still ends a run by that signal.
#pragma once

enum exit_status {
  STATUS_DONE = 0,         // done, and no difference found
  STATUS_DIFFERS = 1,      // --compare found differences; --check-port did not say "will do"
  STATUS_USAGE = 2,        // a wrong command line; nothing was sent
  STATUS_LINK_FAILED = 3,  // the monitor did not answer
  STATUS_FILE = 4,         // a file could not be read or written, is no image or backup of
                           // this program, or an output could not be written
  STATUS_PORT = 5,         // the port or the simulated monitor's state cannot be had
                           // (missing, no permission, in use, no modem lines)
};

// The statuses as --help lists them, one line each.
struct exit_status_line {
  exit_status status;
  const char* meaning;
};
inline constexpr exit_status_line EXIT_STATUS_LINES[] = {
    {STATUS_DONE, "done (and no difference found)"},
    {STATUS_DIFFERS, "--compare found differences, or --check-port did not say \"will do\""},
    {STATUS_USAGE, "a wrong command line; nothing was sent"},
    {STATUS_LINK_FAILED, "the monitor did not answer"},
    {STATUS_FILE, "a file could not be read or written, or is no image or backup of this\n"
                  "     program, or an output could not be written"},
    {STATUS_PORT, "the port or the simulated monitor's state cannot be had (missing,\n"
                  "     no permission, in use, no modem lines)"},
};
