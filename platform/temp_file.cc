/*
 * Makes uniquely named temporary files and derives default permissions from the umask.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int temp_file_beside(const char* path, char* temp, std::size_t size, mode_t mode) {
  int n = std::snprintf(temp, size, "%s.tmpXXXXXX", path);
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) return -1;
  // mkostemp creates with mode 0600, so the wanted mode is set afterwards.
  fchmod(fd, mode);
  return fd;
}

mode_t new_file_mode() {
  // umask is read only by setting it, hence the restore; 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}
