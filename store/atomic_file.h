// Replacing a file so that readers see either the old contents or the new, never a mix.
#pragma once

#include <string>
#include <string_view>

namespace vostrel {

enum class WriteOutcome {
  kOk,
  kCannotOpen,   // the file (or its temporary sibling) cannot be created or written
  kWriteFailed,  // creating worked, writing, flushing or renaming did not (a full disk)
};

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::kOk;
  int error = 0;  // errno of the failing call
};

// Writes bytes to a temporary file beside path (beside the final target when path is a
// symbolic link, so the link stays a link), flushes it to disk and renames it over the
// target. An existing target keeps its permission bits. A target that is a character device
// (/dev/null, a printer) cannot be replaced: with Devices::kWrite its bytes are written to it
// directly, otherwise it cannot be opened. On any failure the temporary file
// is removed and the target is left exactly as it was.
enum class Devices { kRefuse, kWrite };

WriteResult replace_file(const std::string& path, std::string_view bytes,
                         Devices devices = Devices::kRefuse);

// replace_file, with what went wrong as one line in *err (no newline): cannot_open when the
// file cannot be created, "Cannot write output file <path>: <reason>" when a write fails.
// Returns true when the file was replaced.
bool save_file(const std::string& path, std::string_view bytes, const std::string& cannot_open,
               std::string* err, Devices devices = Devices::kRefuse);

// Removes the temporaries that runs killed between creating and renaming them left beside
// path. Only for a file whose every writer holds one lock while saving (the history): beside
// any other file a temporary may be another run's save in progress.
void remove_leftover_temporaries(const std::string& path);

}  // namespace vostrel
