// The platform's messages to the user: each one line on standard error,
// "PROG: SUBJECT: reason", where PROG is the program's own name and
// SUBJECT the device or file the message is about.
#pragma once

// Set once by the program's entry; until then the name the program was
// started by.
void platform_set_program_name(const char* name);
const char* platform_program_name();

// Writes "PROG: SUBJECT: " and the formatted reason as one line.
void platform_error(const char* subject, const char* format, ...) __attribute__((format(printf, 2, 3)));
