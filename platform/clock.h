// The program's one clock for measuring waits: CLOCK_MONOTONIC, which no
// change of the time of day moves.
#pragma once

// Nanoseconds since an arbitrary fixed point.
long long clock_ns();
