// Data files in the current directory, found and written the way the
// original DOS stations did, so files copied from them work unchanged.
#pragma once
#include <cstddef>
#include <cstdio>

// What a search for a data file found.
enum dos_lookup {
  DOS_FOUND,      // one file, its path given
  DOS_NOT_FOUND,  // none
  DOS_AMBIGUOUS,  // several that differ only in letter case, none exact
};

// Finds the file a name stands for: the exact name, else the same name in
// any letter case (files copied from DOS disks are often upper case), else
// its DOS 8.3 form (name cut to 8 characters, extension to 3) found the
// same way. Only regular files count: a directory, FIFO or device under
// the name is as good as missing. On DOS_FOUND `path` holds the file's
// path (cut to `size`, in which case it counts as not found).
dos_lookup dos_find(const char* name, char* path, std::size_t size);

// The file a symbolic link finally points to (the path itself when it is
// no link) into `out`; a link may point to a file not yet there. False
// for a loop or a path too long.
bool dos_through_links(const char* path, char* out, std::size_t size);

// Opens a data file found by dos_find for reading (binary; readers accept
// CR LF and LF), without ever waiting on what the name turns out to be.
// nullptr when none is found or it cannot be opened; `found`, when given,
// tells DOS_AMBIGUOUS apart.
FILE* dos_open_read(const char* name, dos_lookup* found = nullptr);

// Writing a file without ever losing its older version: the new contents
// go to a temporary file beside it, which replaces the old file only when
// it is complete. The file replaced is the one a read of the same name
// opens; through a symbolic link it is the link's target (the link stays).
// Where no temporary file can be made beside it but the file itself may be
// written, the new contents are held in memory and written over the old
// ones at the commit. Line breaks are written as CR LF by the caller.
struct dos_out {
  FILE* fp = nullptr;
  bool ambiguous = false;  // set when create refused a name several files match
  char final_name[512];
  char temp_name[600];
  int in_place_fd = -1;  // the file itself, when written in place
  char* held = nullptr;  // the contents held for it
  std::size_t held_len = 0;
};
// False when the file cannot be created (nothing is changed then).
bool dos_create(dos_out* out, const char* name);
// Flushes, syncs and renames over the old file (or writes it in place);
// false on any write error, in which case a renamed-over file is left as
// it was and the temporary removed, and a file written in place is left
// empty (neither its old contents nor a part of the new).
bool dos_commit(dos_out* out);
// Drops the new contents; the old file stays.
void dos_abandon(dos_out* out);
