// Replacing a file so that readers see either the old contents or the new, never a mix.
#pragma once

#include <sys/types.h>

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

// A target that is a character device (/dev/null, a printer) cannot be replaced: with
// Devices::kWrite its bytes are written to it directly, otherwise it cannot be opened.
enum class Devices { kRefuse, kWrite };

// What a save would meet at a path, decided without writing anything.
enum class OutputState {
  kWritable,              // the directory exists and takes a new file; the file, if any, too
  kDevice,                // a character device (a printer, /dev/null): written directly
  kNoName,                // empty, or ends in "/"
  kNoDirectory,           // the directory does not exist (or is no directory)
  kDirectoryNotWritable,  // no new file can be made in it
  kNotAFile,              // the name stands for a directory or another special file
  kFileNotWritable,       // the file exists but may not be written, or has no write bit
  kUnresolved,            // its links cannot be followed (a loop, an unreadable directory)
};

struct OutputProbe {
  OutputState state = OutputState::kWritable;
  int error = 0;          // the errno a save reports when state refuses it
  std::string target;     // the file really written: the path with every link followed
  std::string directory;  // where the target goes: the temporary is made there
  bool exists = false;    // the target is there (a regular file or a device)
  mode_t mode = 0;        // permission bits, owner and group of an existing target
  uid_t owner = 0;
  gid_t group = 0;
  bool writable() const { return state == OutputState::kWritable || state == OutputState::kDevice; }
};

// The one decision of where and whether a save to path writes. Links are followed to the
// file they lead to (a dangling link to the name it points at, which the save creates).
// An existing file with no write bit is refused even where the permission bits would not
// stop the caller (root): the sysop made it read-only on purpose.
OutputProbe probe_output(const std::string& path, Devices devices = Devices::kRefuse);

// The replacement of one file in two steps, so that two files can change together:
// prepare() writes the new bytes to a temporary beside the target and flushes them to disk,
// leaving the target untouched; commit() renames the temporary over the target. The new
// file gets the permission bits, owner and group of the file it replaces (the owner and
// group as far as the system lets the caller give them). Destroyed before commit(), the
// object removes its temporary and the target stays exactly as it was.
class PreparedFile {
 public:
  PreparedFile() = default;
  ~PreparedFile();
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;

  WriteResult prepare(const std::string& path, std::string_view bytes,
                      Devices devices = Devices::kRefuse);
  // After a successful prepare(): puts the new file in place (a device is written now).
  WriteResult commit();
  bool prepared() const { return prepared_; }
  // The file really written (links followed); empty before prepare().
  const std::string& target() const { return probe_.target; }

 private:
  void discard();

  OutputProbe probe_;
  std::string temporary_;
  std::string device_bytes_;
  bool prepared_ = false;
};

// prepare() and commit() in one go: writes bytes to a temporary file beside path (beside
// the final target when path is a symbolic link, so the link stays a link), flushes it to
// disk and renames it over the target. On any failure the temporary file is removed and
// the target is left exactly as it was.
WriteResult replace_file(const std::string& path, std::string_view bytes,
                         Devices devices = Devices::kRefuse);

// What went wrong as one line in *err (no newline): cannot_open when the file cannot be
// created, "Cannot write output file <path>: <reason>" when a write fails. Returns true
// for kOk.
bool describe_write(const WriteResult& result, const std::string& path,
                    const std::string& cannot_open, std::string* err);

// replace_file with describe_write's message. Returns true when the file was replaced.
bool save_file(const std::string& path, std::string_view bytes, const std::string& cannot_open,
               std::string* err, Devices devices = Devices::kRefuse);

// Removes the temporaries that runs killed between creating and renaming them left beside
// path. Only for a file whose every writer holds one lock while saving (the history): beside
// any other file a temporary may be another run's save in progress.
void remove_leftover_temporaries(const std::string& path);

}  // namespace vostrel
