// The monitor adapter on a Linux serial device: the link's control
// register writes become RTS and DTR settings, its status register reads
// come from DSR and CTS, through the tty driver's modem-control ioctls.
#pragma once

// Opens the device without sending anything and without waiting for
// carrier, checks that it has modem lines, sets RTS high (idle) and
// installs it as the port backend. RTS is set high again whenever the
// program ends. On failure prints one message naming the device and the
// reason and returns false.
bool serial_port_open(const char* device);
// Leaves RTS high and closes the device (also run when the program ends).
void serial_port_close();
