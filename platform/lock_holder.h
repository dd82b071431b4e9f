// Who holds a file or device that this program wants for itself: the
// process with an advisory whole-file lock on it (flock), as the kernel
// lists them, and the one-line message that names it.
#pragma once
#include <sys/stat.h>

// The process holding a whole-file lock on the file `st` describes; 0 when
// none is listed or the holder has gone.
long lock_holder(const struct stat& st);
// "PROG: SUBJECT: in use by process N (NAME)", or "in use by another
// program" when no holder is known (pid 0).
void report_in_use(const char* subject, long pid);
