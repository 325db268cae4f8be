// What reading one activity log gives besides its counts, from either reader.
#pragma once

#include <cstdint>
#include <string>

namespace vostrel {

struct LogReading {
  bool ok = true;
  int error = 0;          // errno of the failed read
  int64_t last_line = 0;  // number of the last line read, 0 for an empty log
  // Byte offset in the file of the Ctrl-Z that ended the reading, -1 when none did.
  int64_t ctrl_z_at = -1;
  // Bytes 0x00 to 0x1F other than CR, LF, tab and Ctrl-Z among the bytes read (those before
  // the Ctrl-Z): a log holds none, a file of other data many.
  int64_t control_bytes = 0;
  // With ScanOptions::digest: the SHA-256 of the bytes read, 64 lower-case hex digits, and how
  // many there were (past a Ctrl-Z too, and what was added to the file while it was read).
  // sha256 is "" when not asked for, and when the bytes the threads read did not join up into
  // one run of the file: it was cut short or rewritten while it was read.
  std::string sha256;
  int64_t bytes_hashed = 0;
};

}  // namespace vostrel
