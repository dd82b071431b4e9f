// Data files in the current directory, found and written the way the
// original DOS stations did, so files copied from them work unchanged.
#pragma once
#include <cstdio>

// Opens a data file for reading (binary; readers accept CR LF and LF).
// Looks for the exact name, then the same name in any letter case (files
// copied from DOS disks are often upper case), then its DOS 8.3 form
// (name cut to 8 characters, extension to 3, any case). nullptr when none
// exists or it cannot be opened.
FILE* dos_open_read(const char* name);

// Writing a file without ever losing its older version: the new contents
// go to a temporary file beside it, which replaces the old file only when
// it is complete. Line breaks are written as CR LF by the caller.
struct dos_out {
  FILE* fp = nullptr;
  char final_name[512];
  char temp_name[600];
};
// False when the file cannot be created (nothing is changed then).
bool dos_create(dos_out* out, const char* name);
// Flushes, syncs and renames over the old file; false on any write error,
// in which case the old file is left as it was and the temporary removed.
bool dos_commit(dos_out* out);
// Drops the new contents; the old file stays.
void dos_abandon(dos_out* out);
