#pragma once
// Locks on byte ranges of a shared file, as every program of the office
// takes them: open-file-description locks, which belong to the open file
// and not to the process, and conflict with other programs' record locks.

#include <cstring>
#include <fcntl.h>

// fcntl(fd, cmd) on len bytes from start (len 0: to the end of the file,
// however it grows), asking for or testing a lock of the given type.
// For F_OFD_GETLK, *found receives the type of a conflicting lock, or
// F_UNLCK when there is none.
inline int bloqueorango(int fd, int cmd, short type, off_t start, off_t len, short *found = nullptr)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    const int r = ::fcntl(fd, cmd, &fl);
    if (found)
        *found = fl.l_type;
    return r;
}
