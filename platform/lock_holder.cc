// Who holds a locked file: the kernel's list of locks and the process's
// own short name.
#include "platform/lock_holder.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/messages.h"

namespace {

// The short name of a running process ("" when it cannot be read).
void process_name(long pid, char* out, std::size_t size) {
  out[0] = '\0';
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
  FILE* fp = std::fopen(path, "r");
  if (!fp) return;
  if (std::fgets(out, static_cast<int>(size), fp)) out[std::strcspn(out, "\n")] = '\0';
  std::fclose(fp);
}

bool process_exists(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld", pid);
  return access(path, F_OK) == 0;
}

}  // namespace

// The process holding an advisory whole-file lock on the file, from the
// kernel's list of locks; 0 when none is listed.
long lock_holder(const struct stat& st) {
  FILE* fp = std::fopen("/proc/locks", "r");
  if (!fp) return 0;
  long holder = 0;
  char line[256];
  while (holder == 0 && std::fgets(line, sizeof line, fp)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; a waiting lock
    // has "->" after the number and is no holder.
    char kind[16], mode[16], access_kind[16];
    long pid;
    unsigned maj, min;
    unsigned long ino;
    const char* p = std::strchr(line, ':');
    if (!p) continue;
    if (std::sscanf(p + 1, " %15s %15s %15s %ld %x:%x:%lu", kind, mode, access_kind, &pid, &maj, &min, &ino) != 7)
      continue;
    if (std::strcmp(kind, "FLOCK") != 0) continue;
    if (maj == major(st.st_dev) && min == minor(st.st_dev) && ino == st.st_ino && pid > 0 && process_exists(pid))
      holder = pid;
  }
  std::fclose(fp);
  return holder;
}

void report_in_use(const char* subject, long pid) {
  if (pid == 0) {
    platform_error(subject, "in use by another program");
    return;
  }
  char name[64];
  process_name(pid, name, sizeof name);
  if (name[0])
    platform_error(subject, "in use by process %ld (%s)", pid, name);
  else
    platform_error(subject, "in use by process %ld", pid);
}
