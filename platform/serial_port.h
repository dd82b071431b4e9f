// The monitor adapter on a Linux serial device: the link's control
// register writes become RTS and DTR settings, its status register reads
// come from DSR and CTS, through the tty driver's modem-control ioctls.
// Every failure is reported as one line "PROG: DEVICE: reason".
#pragma once
#include <cstdio>

// Takes the device for the run (serial_claim), checks that it has modem
// lines, sets RTS high (idle) and installs it as the port backend, without
// sending anything and without waiting for carrier. RTS is set high again
// whenever the program ends. On failure prints one message naming the
// device and the reason and returns false.
bool serial_port_open(const char* device);
// Leaves RTS high and closes the device (also run when the program ends).
void serial_port_close();

// Opens the device for this program alone: an exclusive advisory lock and
// the terminal's exclusive mode. A device that another program holds is
// refused with "in use" and, where it can be found, the process holding
// it. Returns the open descriptor (non-blocking), or -1 after the message.
int serial_claim(const char* device);
// Gives a claimed device back: exclusive mode off, lock released, closed.
void serial_release(int fd);
