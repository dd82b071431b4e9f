/*
 * Formats each reason into a fixed buffer, cutting it at 511 characters, then prints it behind the
 * program's name.
 */
#include "platform/messages.h"

#include <errno.h>

#include <cstdarg>
#include <cstdio>

namespace {
const char* program_name = nullptr;
}

// Keeps the pointer alone, so the string must outlive later messages.
void platform_set_program_name(const char* name) { program_name = name; }

const char* platform_program_name() { return program_name ? program_name : program_invocation_short_name; }

void platform_error(const char* subject, const char* format, ...) {
  char reason[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(reason, sizeof reason, format, ap);
  va_end(ap);
  std::fprintf(stderr, "%s: %s: %s\n", platform_program_name(), subject, reason);
  std::fflush(stderr);
}
