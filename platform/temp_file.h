// The temporary file a file is replaced through: a fresh name beside it,
// created for this one write.
#pragma once
#include <sys/types.h>

#include <cstddef>

// Creates "PATH.tmpXXXXXX" beside `path` (the X made unique), exclusively
// and close-on-exec, so that nothing placed under that name beforehand (a
// symbolic link, another writer's file) is ever followed or shared; gives
// it `mode`. The descriptor, with the name in `temp`, or -1 with errno set
// (ENAMETOOLONG when the name does not fit `size`).
int temp_file_beside(const char* path, char* temp, std::size_t size, mode_t mode);

// The permissions a new file gets under the process's umask.
mode_t new_file_mode();
