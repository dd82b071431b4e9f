// A report the operator must read before the next screen clears it.
#pragma once

// Prints the formatted line and a line break, then "Hit return key !  ",
// and waits for Return.
void report_wait(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A snapshot repeated on Return: `display` prints it, then the prompt,
// and one typed line decides. Return alone prints the next snapshot below
// (nothing is cleared); any other line, consumed whole, or the end of
// input ends.
void report_repeat(void (*display)(), const char* prompt);
