// Calibrated busy-wait pauses. The original programs paused by counting
// empty loop passes; the length of one pass on the original PC/AT is kept
// here as one figure, so pauses last as long on any machine.
#pragma once

// One empty loop pass of the original PC/AT, in nanoseconds.
constexpr long PAUSE_PASS_NS = 1000;

// Waits as long as `passes` empty passes took on the original machine.
// Flushes the screen first. With the simulator installed the pause is the
// simulator's (it advances its virtual time, and may wait as well).
// Signals that end or stop the program take effect during the wait.
void pause_passes(long passes);

// Waits until the monotonic clock (clock_ns) reaches end_ns, in slices of
// at most PAUSE_SLICE_NS, so that a signal that ends or stops the program
// takes effect within a slice (at once when the signal cuts a slice
// short).
void pause_until(long long end_ns);
constexpr long PAUSE_SLICE_NS = 5000000;

// The simulator installs a hook that takes over every pause; nullptr
// restores the real clock.
void pause_set_hook(void (*hook)(long passes));
