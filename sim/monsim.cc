// monsim: steers a running simulated monitor from a second terminal.
#include <cstdio>

#include "sim/monsim_cli.h"

int main(int argc, char** argv) { return monsim_run(argc, argv, stdout, stderr); }
