// A report the operator must read before the next screen clears it.
#pragma once

// Prints the formatted line and a line break, then "Hit return key !  ",
// and waits for Return.
void report_wait(const char* format, ...) __attribute__((format(printf, 1, 2)));
