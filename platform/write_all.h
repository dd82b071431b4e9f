// Writing to a file descriptor without losing bytes to signals.
#pragma once
#include <cstddef>

// Writes all n bytes to fd: a write cut short or interrupted by a signal
// (EINTR) goes on with the rest, and a non-blocking descriptor is waited
// for. False when the descriptor fails for good (a closed pipe, a hang-up,
// a full disk); what was written until then stays written. Safe to call
// from a signal handler.
bool write_all(int fd, const void* data, std::size_t n);
