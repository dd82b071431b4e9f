// Data files found and written the way the DOS stations did.
#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Opens `path` for reading only when it is a regular file (a directory
// opens fine on Linux but is no data file).
FILE* open_regular(const char* path) {
  FILE* fp = std::fopen(path, "rb");
  if (!fp) return nullptr;
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(fp);
    return nullptr;
  }
  return fp;
}

// The DOS 8.3 form of a file name: the part before the last dot cut to 8
// characters, the extension cut to 3.
void short_form(const char* base, char* out, std::size_t size) {
  const char* dot = std::strrchr(base, '.');
  std::size_t stem_len = dot ? static_cast<std::size_t>(dot - base) : std::strlen(base);
  if (stem_len > 8) stem_len = 8;
  std::size_t n = 0;
  for (std::size_t i = 0; i < stem_len && n + 1 < size; i++) out[n++] = base[i];
  if (dot) {
    if (n + 1 < size) out[n++] = '.';
    for (std::size_t i = 1; i <= 3 && dot[i] && n + 1 < size; i++) out[n++] = dot[i];
  }
  out[n] = '\0';
}

// Looks in `dir` for an entry equal to `want` in any letter case.
FILE* open_any_case(const char* dir, const char* want) {
  DIR* d = opendir(dir);
  if (!d) return nullptr;
  FILE* fp = nullptr;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, want) != 0) continue;
    char path[1024];
    if (std::snprintf(path, sizeof path, "%s/%s", dir, e->d_name) >= static_cast<int>(sizeof path)) continue;
    fp = open_regular(path);
    if (fp) break;
  }
  closedir(d);
  return fp;
}

}  // namespace

FILE* dos_open_read(const char* name) {
  if (!name || !*name) return nullptr;
  if (FILE* fp = open_regular(name)) return fp;

  char dir[512];
  const char* slash = std::strrchr(name, '/');
  const char* base = name;
  if (slash) {
    std::size_t len = static_cast<std::size_t>(slash - name);
    if (len == 0) len = 1;  // "/name"
    if (len >= sizeof dir) return nullptr;
    std::memcpy(dir, name, len);
    dir[len] = '\0';
    base = slash + 1;
  } else {
    std::strcpy(dir, ".");
  }
  if (!*base) return nullptr;
  if (FILE* fp = open_any_case(dir, base)) return fp;

  char shortname[16];
  short_form(base, shortname, sizeof shortname);
  if (std::strcmp(shortname, base) != 0)
    if (FILE* fp = open_any_case(dir, shortname)) return fp;
  return nullptr;
}

bool dos_create(dos_out* out, const char* name) {
  out->fp = nullptr;
  if (!name || !*name) return false;
  if (std::snprintf(out->final_name, sizeof out->final_name, "%s", name) >=
      static_cast<int>(sizeof out->final_name))
    return false;
  struct stat st;
  bool exists = stat(name, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return false;  // a directory or device
  // A write-protected file stays as it is, as it did on DOS; the rename
  // below would otherwise replace it. Write-protected is what DOS's
  // read-only attribute was: no write permission for anyone, whoever runs
  // the program (root included). A file this user may not write is not
  // replaced either.
  bool write_protected = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (exists && (write_protected || access(name, W_OK) != 0)) return false;
  std::snprintf(out->temp_name, sizeof out->temp_name, "%s.tmpXXXXXX", name);
  int fd = mkstemp(out->temp_name);
  if (fd < 0) return false;
  // The new file gets the old one's permissions, or the usual ones for a
  // new file.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  out->fp = fdopen(fd, "wb");
  if (!out->fp) {
    close(fd);
    unlink(out->temp_name);
    return false;
  }
  return true;
}

bool dos_commit(dos_out* out) {
  if (!out->fp) return false;
  bool ok = std::fflush(out->fp) == 0 && !std::ferror(out->fp);
  if (ok) ok = fsync(fileno(out->fp)) == 0;
  if (std::fclose(out->fp) != 0) ok = false;
  out->fp = nullptr;
  if (ok) ok = std::rename(out->temp_name, out->final_name) == 0;
  if (!ok) unlink(out->temp_name);
  return ok;
}

void dos_abandon(dos_out* out) {
  if (!out->fp) return;
  std::fclose(out->fp);
  out->fp = nullptr;
  unlink(out->temp_name);
}
