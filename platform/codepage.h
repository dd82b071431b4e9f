// The station's Japanese code-page bytes shown on a UTF-8 terminal.
#pragma once
#include <cstddef>

// Rewrites the station's Japanese code-page bytes for a UTF-8 terminal:
// 0xA5 (middle dot) as U+FF65, the pair 0x81 0x40 (full-width blank) as
// U+3000; every other byte as it is. A 0x81 at the end of `in` is held
// back (*held set) until the next call shows whether 0x40 follows; pass
// in == nullptr, n == 0 to let a held byte go. Returns the bytes written
// to `out`, which must have room for 3 * n + 1.
std::size_t utf8_map(const char* in, std::size_t n, bool* held, char* out);

// A name from a data file or a typed answer, made safe to show: what the
// console cannot draw as a character is shown as '?': control bytes
// (which would act on the terminal) and, on a UTF-8 terminal, bytes that
// neither the code page above nor UTF-8 make a character of (a Latin-1
// byte, a C1 control); on another terminal every byte from 0x80 on but
// the C1 controls goes as it is. Writes at most size - 1 bytes and a
// terminating zero to `out`; returns the bytes written.
std::size_t name_for_screen(const char* name, bool utf8, char* out, std::size_t size);
