// Taking a serial device for the run: one program per adapter. The device
// is locked (an exclusive advisory lock, the convention other serial
// programs keep too) and put in exclusive mode, so that a second program,
// or a second copy of this one, cannot clock the same modem lines.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/lock_holder.h"
#include "platform/messages.h"
#include "platform/serial_port.h"

namespace {

// Another process that has the device open, found among the open files
// of every process this one may look at; 0 when none is found.
long open_by(const struct stat& st) {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  long self = getpid();
  long found = 0;
  while (found == 0) {
    struct dirent* e = readdir(proc);
    if (!e) break;
    char* end;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end || pid <= 0 || pid == self) continue;
    char dir[64];
    std::snprintf(dir, sizeof dir, "/proc/%ld/fd", pid);
    DIR* fds = opendir(dir);
    if (!fds) continue;
    while (struct dirent* f = readdir(fds)) {
      char path[64 + sizeof f->d_name];
      std::snprintf(path, sizeof path, "%s/%s", dir, f->d_name);
      struct stat fs;
      if (f->d_name[0] != '.' && stat(path, &fs) == 0 && S_ISCHR(fs.st_mode) && fs.st_rdev == st.st_rdev) {
        found = pid;
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return found;
}

// The process holding the device: the one with its lock, else one that
// has it open; 0 when none can be found.
long holder_of(const char* device) {
  struct stat st;
  if (stat(device, &st) != 0) return 0;
  long pid = lock_holder(st);
  if (pid == 0 && S_ISCHR(st.st_mode)) pid = open_by(st);
  return pid;
}

// What to do about a device this user may not open: the group that owns
// it, when membership of that group would let the user in.
void report_permission(const char* device) {
  struct stat st;
  if (stat(device, &st) != 0) {
    platform_error(device, "permission denied");
    return;
  }
  const group* g = getgrgid(st.st_gid);
  char group_name[64];
  if (g)
    std::snprintf(group_name, sizeof group_name, "%s", g->gr_name);
  else
    std::snprintf(group_name, sizeof group_name, "%u", static_cast<unsigned>(st.st_gid));
  bool group_may = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (group_may && st.st_gid != 0) {
    platform_error(device,
                   "permission denied (to use the serial port, become a member of the %s group, then log in again)",
                   group_name);
  } else {
    platform_error(device, "permission denied (group %s, mode %04o: ask the administrator for access)", group_name,
                   static_cast<unsigned>(st.st_mode & 07777));
  }
}

}  // namespace

int serial_claim(const char* device) {
  int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int e = errno;
    if (e == EACCES || e == EPERM)
      report_permission(device);
    else if (e == EBUSY)  // in exclusive mode for another program
      report_in_use(device, holder_of(device));
    else
      platform_error(device, "cannot open: %s", std::strerror(e));
    return -1;
  }
  // A program that put the device in exclusive mode holds it even without
  // a lock (root can still open it). Exclusive mode that nobody holds was
  // left on by a program that ended without giving the device back (the
  // terminal outlives it when the device is also the system console); the
  // device is taken over then.
  int exclusive = 0;
  if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
    if (long pid = holder_of(device)) {
      close(fd);
      report_in_use(device, pid);
      return -1;
    }
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    if (e == EWOULDBLOCK)
      report_in_use(device, holder_of(device));
    else
      platform_error(device, "cannot lock: %s", std::strerror(e));
    return -1;
  }
  // Exclusive mode: further opens fail with EBUSY (except for root, whom
  // the lock above stops). A device that is no terminal does not have it;
  // the modem-line check refuses such a device next.
  ioctl(fd, TIOCEXCL);
  return fd;
}

bool serial_held_elsewhere(const char* device, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  long pid = open_by(st);
  if (pid == 0) return false;
  report_in_use(device, pid);
  return true;
}

void serial_release(int fd) {
  if (fd < 0) return;
  ioctl(fd, TIOCNXCL);
  close(fd);  // the lock goes with the last descriptor
}
