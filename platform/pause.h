// Calibrated busy-wait pauses. The original programs paused by counting
// empty loop passes; the length of one pass on the original PC/AT is kept
// here as one figure, so pauses last as long on any machine.
#pragma once

// One empty loop pass of the original PC/AT, in nanoseconds.
constexpr long PAUSE_PASS_NS = 1000;

// Waits as long as `passes` empty passes took on the original machine.
// Flushes the screen first. With the simulator installed the pause
// advances the simulator's virtual time instead and returns at once.
void pause_passes(long passes);

// The simulator installs a hook that takes over every pause; nullptr
// restores the real clock.
void pause_set_hook(void (*hook)(long passes));
