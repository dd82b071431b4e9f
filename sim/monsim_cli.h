// The monsim command line (sim/monsim.cc is its program).
#pragma once
#include <cstdio>

// Runs one monsim command; returns the exit status.
int monsim_run(int argc, const char* const* argv, FILE* out, FILE* err);
