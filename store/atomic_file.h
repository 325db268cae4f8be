// Replacing a file so that readers see either the old contents or the new, never a mix.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vostrel {

// How the program that saves words a failed save, so that each step that fails leaves the
// whole line in *err.
struct SaveWords {
  // The file (or its temporary sibling, or the device) cannot be created or opened: this line,
  // followed by ": " and the system's reason when open_says_reason.
  std::string cannot_open;
  // Creating worked, writing, flushing or renaming did not (a full disk): this, ": " and the
  // system's reason.
  std::string cannot_write;
  bool open_says_reason = false;
};

// The words of the board's own files (the history, the report, an export): cannot_open as it is,
// "Cannot write output file <path>: <reason>" when a write fails.
SaveWords output_file_words(const std::string& path, const std::string& cannot_open);

// A target that is a character device (/dev/null, a printer) cannot be replaced: with
// Devices::kWrite its bytes are written to it directly, otherwise it cannot be opened.
enum class Devices { kRefuse, kWrite };

// What a save does with a symbolic link that stands under the path's last name.
enum class Links {
  // The file it leads to is replaced and the link stays: the history and the report, whose
  // links the sysop made.
  kFollow,
  // The link itself is replaced by the new file and what it points at is left untouched: for
  // a directory others may write to (a web directory), where a link may have been planted.
  // The directories before the last name are followed; the work is done relative to a
  // descriptor of the last one, so an entry changed meanwhile is never written through.
  kReplaceEntry,
};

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

// The one decision of where and whether a save to path writes. With Links::kFollow links are
// followed to the file they lead to (a dangling link to the name it points at, which the save
// creates); with Links::kReplaceEntry the target is path itself, a link there is a name the
// save takes over (the new file gets the bits of a new file), and only a device that stands
// under the name itself is written directly. An existing file with no write bit is refused
// even where the permission bits would not stop the caller (root): the sysop made it
// read-only on purpose.
OutputProbe probe_output(const std::string& path, Devices devices = Devices::kRefuse,
                         Links links = Links::kFollow);

// The replacement of one file in two steps, so that two files can change together:
// prepare() writes the new bytes to a temporary beside the target and flushes them to disk,
// leaving the target untouched; commit() renames the temporary over the target. The new
// file gets the permission bits, owner and group of the file it replaces (the owner and
// group as far as the system lets the caller give them; a link that Links::kReplaceEntry
// replaces gives nothing). A new file, replacing none, made by root takes the owner and group
// of its directory (any other caller's stays its own). Destroyed before commit(), the object
// removes its temporary and the target stays exactly as it was.
class PreparedFile {
 public:
  PreparedFile() = default;
  ~PreparedFile();
  PreparedFile(const PreparedFile&) = delete;
  PreparedFile& operator=(const PreparedFile&) = delete;

  // Each step returns false with the line, in the words given to prepare() or start(), in
  // *err.
  bool prepare(const std::string& path, std::string_view bytes, const SaveWords& words,
               std::string* err, Devices devices = Devices::kRefuse, Links links = Links::kFollow);
  // The same for bytes made while they are written (a page screen by screen), never held
  // whole: start() makes the temporary, append() adds to it, finish() flushes it to disk and
  // leaves the file as prepare() does. A device is opened by start() and written as the bytes
  // come. After a failure the temporary is gone; the next call says the file cannot be opened.
  bool start(const std::string& path, const SaveWords& words, std::string* err,
             Devices devices = Devices::kRefuse, Links links = Links::kFollow);
  bool append(std::string_view bytes, std::string* err);
  bool finish(std::string* err);
  // After a successful prepare() or finish(): puts the new file in place (a device given to
  // prepare() is written now).
  bool commit(std::string* err);
  bool prepared() const { return prepared_; }
  // The file really written (links followed, with Links::kFollow); empty before prepare().
  const std::string& target() const { return probe_.target; }

 private:
  bool begin(const std::string& path, Devices devices, Links links, bool device_now,
             std::string* err);
  bool cannot_open(int error, std::string* err) const;
  bool cannot_write(int error, std::string* err) const;
  bool abandon(int error, std::string* err);
  void give_to_directory_owner() const;
  void discard();
  int directory() const;

  SaveWords words_;
  OutputProbe probe_;
  int dir_fd_ = -1;        // Links::kReplaceEntry: the directory's descriptor (-1: the cwd)
  std::string entry_;      // the name renamed over, relative to dir_fd_ (or the cwd)
  std::string temporary_;  // likewise
  int fd_ = -1;            // the temporary (or the device) while bytes are appended
  std::string device_bytes_;
  bool device_streamed_ = false;  // the device was opened by start(), not left to commit()
  bool prepared_ = false;
};

// prepare() and commit() in one go: writes bytes to a temporary file beside path (with
// Links::kFollow beside the final target when path is a symbolic link, so the link stays a
// link), flushes it to disk and renames it over the target. On any failure the temporary file is
// removed, the target is left exactly as it was and *err says why in words.
bool replace_file(const std::string& path, std::string_view bytes, const SaveWords& words,
                  std::string* err, Devices devices = Devices::kRefuse,
                  Links links = Links::kFollow);

// replace_file in output_file_words(path, cannot_open). Returns true when the file was replaced.
bool save_file(const std::string& path, std::string_view bytes, const std::string& cannot_open,
               std::string* err, Devices devices = Devices::kRefuse);

// Removes the temporaries that runs killed between creating and renaming them left beside
// path. Only for a file whose every writer holds one lock while saving (the history): beside
// any other file a temporary may be another run's save in progress.
void remove_leftover_temporaries(const std::string& path);

}  // namespace vostrel
