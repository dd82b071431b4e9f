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
// A program that opened the device without locking it still drives its
// lines: true, after "in use by process N (NAME)", when another process
// that this one may look at has the device open.
bool serial_held_elsewhere(const char* device, int fd);
// Gives a claimed device back: exclusive mode off, lock released, closed.
void serial_release(int fd);

// Lists the machine's serial devices, one line each to `out`, in name
// order: "DEVICE: modem lines" (or "no modem lines", "in use", "cannot
// open: reason"), then " (also NAME, ...)" with its stable names under
// /dev/serial/by-id. Ttys without a device and driver behind them (virtual
// terminals, ptys, empty legacy UART slots) are left out. Each device is
// opened briefly to ask for its modem lines, which, as any open does,
// raises DTR and RTS. Returns how many devices were listed.
int serial_list_ports(FILE* out);
// The same with other places for /sys/class/tty, /dev and
// /dev/serial/by-id.
int serial_list_ports_in(FILE* out, const char* sys_tty_dir, const char* dev_dir, const char* by_id_dir);
