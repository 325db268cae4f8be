// Reading a small file whole: the board's configuration and history, a run's manifest, a
// display file and a history document are all read here, so that each is refused alike when it
// cannot be read, and none can fill the memory or keep the program waiting.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace vostrel {

// Opens the file name (relative to the directory descriptor dir) for reading, without waiting:
// anything but a regular file (a FIFO, a directory) is refused at once. The descriptor, or -1
// with errno set (EISDIR for a directory, EINVAL for another file that is not regular); info
// receives its fstat.
int open_regular_file(int dir, const std::string& name, struct stat* info, int open_flags = 0);

// Reads the regular file name, relative to the directory descriptor dir (AT_FDCWD for the
// current directory), links followed unless open_flags holds O_NOFOLLOW, into *bytes. It is
// opened without waiting and refused unless it is a regular file (a FIFO would keep the reader
// waiting forever), and refused once it holds more than limit bytes, or fewer than it had when
// opened (a read cut short).
//
// Returns true when it was read. False otherwise: *missing true when there is no such file (no
// entry, or a link to nothing), else *why holds the reason as one phrase without a newline
// ("Permission denied", "not a regular file", "more than 65536 bytes").
bool read_whole_file(int dir, const std::string& name, size_t limit, std::string* bytes,
                     bool* missing, std::string* why, int open_flags = 0);

// The same for a descriptor already open on a regular file (standard input, say): read to its
// end, at most limit bytes.
bool read_whole_descriptor(int fd, size_t limit, std::string* bytes, std::string* why);

}  // namespace vostrel
