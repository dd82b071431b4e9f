// The machine's serial devices, for choosing the adapter's port: every tty
// with a driver behind it, its stable names, and whether it has the modem
// lines the adapter needs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/serial_port.h"

namespace {

constexpr int MAX_PORTS = 256;

// "DIR/NAME" into out; false when it does not fit.
bool join(char* out, std::size_t size, const char* dir, const char* name) {
  int n = std::snprintf(out, size, "%s/%s", dir, name);
  return n >= 0 && static_cast<std::size_t>(n) < size;
}

bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// A port of the legacy serial driver that has no UART behind it reports
// type 0; such slots exist whether or not the machine has the chip.
bool uart_missing(const char* sys_dir) {
  char path[PATH_MAX];
  if (!join(path, sizeof path, sys_dir, "type")) return false;
  FILE* fp = std::fopen(path, "r");
  if (!fp) return false;
  int type = -1;
  bool missing = std::fscanf(fp, "%d", &type) == 1 && type == 0;
  std::fclose(fp);
  return missing;
}

const char* line_state(const char* device) {
  static char text[128];
  int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int e = errno;
    if (e == EBUSY) return "in use";
    std::snprintf(text, sizeof text, "cannot open: %s", std::strerror(e));
    return text;
  }
  int bits = 0;
  bool lines = ioctl(fd, TIOCMGET, &bits) == 0;
  close(fd);
  return lines ? "modem lines" : "no modem lines";
}

int by_version(const void* a, const void* b) {
  return strverscmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

// Writes " (also NAME, NAME)" for the stable names that lead to `device`,
// in name order.
void print_stable_names(FILE* out, const char* device, const char* by_id_dir) {
  char target[PATH_MAX];
  if (!realpath(device, target)) return;
  DIR* d = opendir(by_id_dir);
  if (!d) return;
  constexpr int MAX_NAMES = 8;
  static char links[MAX_NAMES][PATH_MAX];
  char* order[MAX_NAMES];
  int n = 0;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' || n == MAX_NAMES) continue;
    char resolved[PATH_MAX];
    if (!join(links[n], sizeof links[n], by_id_dir, e->d_name) || !realpath(links[n], resolved) ||
        std::strcmp(resolved, target) != 0)
      continue;
    order[n] = links[n];
    n++;
  }
  closedir(d);
  std::qsort(order, static_cast<std::size_t>(n), sizeof order[0], by_version);
  for (int i = 0; i < n; i++) std::fprintf(out, "%s%s", i ? ", " : " (also ", order[i]);
  if (n) std::fputc(')', out);
}

}  // namespace

int serial_list_ports_in(FILE* out, const char* sys_tty_dir, const char* dev_dir, const char* by_id_dir) {
  DIR* d = opendir(sys_tty_dir);
  if (!d) return 0;
  static char names[MAX_PORTS][NAME_MAX + 1];
  char* order[MAX_PORTS];
  int n = 0;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' || n == MAX_PORTS) continue;
    char sys_dir[PATH_MAX], driver[PATH_MAX];
    if (!join(sys_dir, sizeof sys_dir, sys_tty_dir, e->d_name) ||
        !join(driver, sizeof driver, sys_dir, "device/driver"))
      continue;
    // Virtual terminals, ptys and the console have no device; a device
    // without a driver bound is no port either.
    if (!exists(driver) || uart_missing(sys_dir)) continue;
    std::snprintf(names[n], sizeof names[n], "%s", e->d_name);
    order[n] = names[n];
    n++;
  }
  closedir(d);
  std::qsort(order, static_cast<std::size_t>(n), sizeof order[0], by_version);
  int listed = 0;
  for (int i = 0; i < n; i++) {
    char device[PATH_MAX];
    if (!join(device, sizeof device, dev_dir, order[i])) continue;
    std::fprintf(out, "%s: %s", device, line_state(device));
    print_stable_names(out, device, by_id_dir);
    std::fputc('\n', out);
    listed++;
  }
  return listed;
}

int serial_list_ports(FILE* out) { return serial_list_ports_in(out, "/sys/class/tty", "/dev", "/dev/serial/by-id"); }
