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

#include "platform/temp_file.h"
#include "platform/write_all.h"

namespace {

bool is_regular(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool copy_name(char* out, std::size_t size, const char* text) {
  return std::snprintf(out, size, "%s", text) < static_cast<int>(size);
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

bool is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// `want` in `dir`: exactly, else the only one whose name differs in
// letter case, of the kind `is_kind` takes (by its status, never opened,
// so nothing here can wait on a FIFO). The path goes to `out`.
dos_lookup find_kind_in(const char* dir, const char* want, bool (*is_kind)(const char*), char* out,
                        std::size_t size) {
  char candidate[1024];
  const char* sep = std::strcmp(dir, "/") == 0 ? "" : "/";
  if (std::snprintf(candidate, sizeof candidate, "%s%s%s", dir, sep, want) < static_cast<int>(sizeof candidate) &&
      is_kind(candidate))
    return copy_name(out, size, candidate) ? DOS_FOUND : DOS_NOT_FOUND;
  DIR* d = opendir(dir);
  if (!d) return DOS_NOT_FOUND;
  int matches = 0;
  while (struct dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, want) == 0 || strcasecmp(e->d_name, want) != 0) continue;
    if (std::snprintf(candidate, sizeof candidate, "%s%s%s", dir, sep, e->d_name) >= static_cast<int>(sizeof candidate))
      continue;
    if (!is_kind(candidate)) continue;
    if (++matches == 1 && !copy_name(out, size, candidate)) matches = 2;  // cannot be named: no choice
  }
  closedir(d);
  if (matches == 0) return DOS_NOT_FOUND;
  return matches == 1 ? DOS_FOUND : DOS_AMBIGUOUS;
}

// A step of a directory path: a directory, or "." and "..", which are
// taken as they stand.
bool is_directory_step(const char* path) {
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  return std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0 || is_directory(path);
}

// The directory part of `name` ("." for none), found as DOS found it: a
// backslash separates as a slash does, and each directory is found in any
// letter case; `base` gets the last component. DOS_NOT_FOUND when a
// directory is not there, DOS_AMBIGUOUS when one stands for several.
dos_lookup split_name(const char* name, char* dir, std::size_t size, char* base, std::size_t base_size) {
  char path[1024];
  if (!copy_name(path, sizeof path, name)) return DOS_NOT_FOUND;
  for (char* p = path; *p; p++)
    if (*p == '\\') *p = '/';
  char* slash = std::strrchr(path, '/');
  if (!slash) {
    if (!copy_name(base, base_size, path)) return DOS_NOT_FOUND;
    return copy_name(dir, size, ".") ? DOS_FOUND : DOS_NOT_FOUND;
  }
  if (!copy_name(base, base_size, slash + 1)) return DOS_NOT_FOUND;
  *slash = '\0';
  char* p = path;
  if (!copy_name(dir, size, path[0] == '\0' || *p == '/' ? "/" : ".")) return DOS_NOT_FOUND;
  if (slash == path) return DOS_FOUND;  // "/name"
  char* save = nullptr;
  for (char* part = strtok_r(p, "/", &save); part; part = strtok_r(nullptr, "/", &save)) {
    char next[1024];
    dos_lookup found = find_kind_in(dir, part, is_directory_step, next, sizeof next);
    if (found != DOS_FOUND) return found;
    if (!copy_name(dir, size, next)) return DOS_NOT_FOUND;
  }
  return DOS_FOUND;
}

}  // namespace

bool dos_through_links(const char* path, char* out, std::size_t size) {
  if (!copy_name(out, size, path)) return false;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char target[1024];
    ssize_t n = readlink(out, target, sizeof target - 1);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof target - 1) return false;
    target[n] = '\0';
    char next[1024];
    const char* slash = std::strrchr(out, '/');
    if (target[0] == '/' || !slash) {
      if (!copy_name(next, sizeof next, target)) return false;
    } else if (std::snprintf(next, sizeof next, "%.*s/%s", static_cast<int>(slash - out), out, target) >=
               static_cast<int>(sizeof next)) {
      return false;
    }
    if (!copy_name(out, size, next)) return false;
  }
  return false;
}

namespace {

// Opens a regular file without waiting on it; -1 for anything else.
int open_regular(const char* path, int flags) {
  int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The file that replaces another keeps its owner and group where this
// user may give them (root may; others only a group they are in), and its
// mode, which a change of owner clears the set-id bits of.
void keep_owner(int fd, const struct stat& old) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return;
  fchmod(fd, old.st_mode & 07777);
}

// Where no temporary file can be made, the new contents are held in
// memory for the file itself, which must be a regular file this user may
// write.
bool create_in_place(dos_out* out) {
  out->in_place_fd = open_regular(out->final_name, O_WRONLY);
  if (out->in_place_fd < 0) return false;
  out->fp = open_memstream(&out->held, &out->held_len);
  if (!out->fp) {
    close(out->in_place_fd);
    out->in_place_fd = -1;
    return false;
  }
  out->temp_name[0] = '\0';
  return true;
}

void drop_held(dos_out* out) {
  std::free(out->held);
  out->held = nullptr;
  out->held_len = 0;
  if (out->in_place_fd >= 0) close(out->in_place_fd);
  out->in_place_fd = -1;
}

}  // namespace

dos_lookup dos_find(const char* name, char* path, std::size_t size) {
  if (!name || !*name) return DOS_NOT_FOUND;
  if (is_regular(name)) return copy_name(path, size, name) ? DOS_FOUND : DOS_NOT_FOUND;
  char dir[512];
  char base[256];
  dos_lookup in_dir = split_name(name, dir, sizeof dir, base, sizeof base);
  if (in_dir != DOS_FOUND) return in_dir;
  if (!*base) return DOS_NOT_FOUND;
  dos_lookup found = find_kind_in(dir, base, is_regular, path, size);
  if (found != DOS_NOT_FOUND) return found;
  char shortname[16];
  short_form(base, shortname, sizeof shortname);
  if (std::strcmp(shortname, base) == 0) return DOS_NOT_FOUND;
  return find_kind_in(dir, shortname, is_regular, path, size);
}

FILE* dos_open_read(const char* name, dos_lookup* found) {
  char path[1024];
  dos_lookup lookup = dos_find(name, path, sizeof path);
  if (found) *found = lookup;
  if (lookup != DOS_FOUND) return nullptr;
  int fd = open_regular(path, O_RDONLY);
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "rb");
  if (!fp) close(fd);
  return fp;
}

bool dos_create(dos_out* out, const char* name) {
  out->fp = nullptr;
  out->ambiguous = false;
  out->in_place_fd = -1;
  out->held = nullptr;
  out->held_len = 0;
  if (!name || !*name) return false;
  // The file a load of this name would open, else the name as given.
  char found[1024];
  dos_lookup lookup = dos_find(name, found, sizeof found);
  if (lookup == DOS_AMBIGUOUS) {
    out->ambiguous = true;
    return false;
  }
  // A new file goes into the directory the name stands for, found as a
  // read finds it.
  if (lookup == DOS_NOT_FOUND) {
    char dir[512];
    char base[256];
    if (split_name(name, dir, sizeof dir, base, sizeof base) != DOS_FOUND || !*base) return false;
    int n = std::strcmp(dir, ".") == 0 ? std::snprintf(found, sizeof found, "%s", base)
            : std::snprintf(found, sizeof found, "%s%s%s", dir, std::strcmp(dir, "/") == 0 ? "" : "/", base);
    if (n >= static_cast<int>(sizeof found)) return false;
  }
  if (!dos_through_links(found, out->final_name, sizeof out->final_name)) return false;
  const char* target = out->final_name;
  struct stat st;
  bool exists = stat(target, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return false;  // a directory or device
  // A write-protected file stays as it is, as it did on DOS; the rename
  // below would otherwise replace it. Write-protected is what DOS's
  // read-only attribute was: no write permission for anyone, whoever runs
  // the program (root included). A file this user may not write is not
  // replaced either.
  bool write_protected = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (exists && (write_protected || access(target, W_OK) != 0)) return false;
  // The new file gets the old one's permissions, or the usual ones for a
  // new file.
  int fd = temp_file_beside(target, out->temp_name, sizeof out->temp_name,
                            exists ? st.st_mode & 07777 : new_file_mode());
  if (fd < 0) return exists && create_in_place(out);
  if (exists) keep_owner(fd, st);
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
  if (out->in_place_fd >= 0) {
    if (std::fclose(out->fp) != 0) ok = false;
    out->fp = nullptr;
    int fd = out->in_place_fd;
    off_t len = static_cast<off_t>(out->held_len);
    // The old contents go first, so that a write cut short leaves only the
    // start of the new ones: and then not even that, as a start cut in the
    // middle of its last number might still read as whole.
    bool started = ok;
    if (ok) ok = ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, out->held, out->held_len);
    if (ok) ok = ftruncate(fd, len) == 0 && fsync(fd) == 0;
    if (started && !ok && ftruncate(fd, 0) == 0) fsync(fd);
    if (close(fd) != 0) ok = false;
    out->in_place_fd = -1;
    drop_held(out);
    return ok;
  }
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
  if (out->in_place_fd >= 0)
    drop_held(out);
  else
    unlink(out->temp_name);
}
