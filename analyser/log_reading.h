// What reading one activity log gives besides its counts, from either reader.
#pragma once

#include <cstdint>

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
};

}  // namespace vostrel
