// The board: its directory opened once, and every file of its own found, locked and read
// relative to that descriptor. Each program opens its board here, so that the rules below are
// kept in one place:
// - a board whose directory cannot be opened, listed or locked is refused, naming it: nothing
//   works on a board unlocked;
// - a missing history is a first run; a history (or configuration) that is there but cannot be
//   read whole is refused, never taken as zeros;
// - the board's own files (its configuration, its history, its logs) are known, so that no
//   output of a program is written over one of them;
// - while the board's marker of an --archive run cut short stands (store/archive_marker.h),
//   nothing but the --archive run that settles it takes the board to write its history.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/archive_marker.h"
#include "store/config.h"
#include "store/history.h"
#include "store/history_lock.h"
#include "store/stats_record.h"

namespace vostrel {

// A history is 1016 bytes; a file far larger is not one, and is refused before it is read
// into memory (an --archive run copies the history before it whole).
constexpr size_t kHistoryLimit = 64 << 10;
// Seventeen lines, which a run takes however long they are (a name of a megabyte is only
// warned of): a bound far past any real one, that still keeps /dev/zero out of the memory.
constexpr size_t kConfigLimit = 32 << 20;

// True for "activity" in any letter case, alone or followed by "." and an extension of 1 to
// 3 characters that holds no further ".": the names of the board's activity logs.
bool is_activity_log_name(std::string_view name);

// The name under which board file `name` ("vostrel.cfg", "vostrel.hst") stands among the
// entries of a directory: the one entry equal to it ignoring ASCII case, or `name` when there
// is none (not there yet). Two or more such entries, the exact name among them or not, are
// refused: returns false and sets *err to one line naming them, since which one holds the
// board's figures is for the sysop to say.
bool pick_board_file(const std::vector<std::string>& entries, const std::string& name,
                     std::string* found, std::string* err);

// Every name in the directory of the descriptor fd, without "." and "..". False with errno set
// when it cannot be listed to its end.
bool list_directory(int fd, std::vector<std::string>* names);

// The history as read: the record and the bytes it came from.
struct HistoryFile {
  bool present = false;  // false: there is none yet, a first run
  std::string bytes;     // the whole file, at most kHistoryLimit bytes
  StatsRecord record;    // its first 1016 bytes; zeros past the end of a short file
};

// How a program takes the board's lock.
enum class Locking {
  kTake,  // a run that reads and saves: another run holding it refuses this one
  kTry,   // vostrel --check: another run holding it is noted (in_use), and the board is read
  kNone,  // vostedit --export: a read of one saved history, which is only ever replaced whole,
          // while a long editor session may hold the lock
};

class Board {
 public:
  Board() = default;
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Opens directory, takes its lock, lists it and finds the configuration, the history and
  // the marker in any letter case and the activity logs. False with one line in *err when the
  // directory cannot be opened, locked or listed, when another run holds the lock (with
  // kTake), or when a board file stands under two names; with kTake also while a marker
  // stands (unsettled()), unless settling is the archive directory it names: vostrel
  // --archive DIR passes its DIR (relative to the board or absolute), the run that settles it.
  bool open(const std::string& directory, Locking locking, std::string* err,
            const std::string& settling = "");

  // Lists the directory again: the logs and the board files as they stand now (after an
  // --archive run settled a run cut short by moving its logs out), the marker read again.
  // False as open() is.
  bool list(std::string* err);

  // With Locking::kTry: the lock's refusal when another run holds it now, else "".
  const std::string& in_use() const { return in_use_; }
  // The refusal the marker makes (with kTake, open() refused with it; with kTry it is only
  // noted): an --archive run not settled, a marker that cannot be read as one; else "".
  const std::string& unsettled() const { return unsettled_; }
  // The marker as read, or nullptr when there is none (or it cannot be read as one).
  const ArchiveMarker* marker() const { return has_marker_ ? &marker_ : nullptr; }
  const std::string& marker_name() const { return marker_name_; }

  // Puts the marker in place, replacing one that stands: written under a hidden name beside
  // it, flushed and renamed, all through the board's directory. False with one line in *err.
  bool write_marker(const ArchiveMarker& marker, std::string* err);
  // Removes the marker, if one stands, and what a write of it cut short left beside it. False
  // with one line in *err.
  bool remove_marker(std::string* err);

  // path as a message or the marker names it: absolute, relative ones from the board.
  std::string absolute(const std::string& path) const;

  int fd() const { return fd_; }
  // As given to open(); "." for the current directory.
  const std::string& directory() const { return directory_; }
  // The board's directory as messages and --check show it: absolute when it can be had.
  std::string shown_directory() const;
  const std::string& config_name() const { return config_name_; }
  const std::string& history_name() const { return history_name_; }
  // The activity logs: regular files (or links to them) with a log name, in the byte order of
  // their names, so that a run does not depend on the file system's listing order.
  const std::vector<std::string>& log_names() const { return log_names_; }

  // name as a path from the current directory, for the saves that replace a board file.
  std::string path(const std::string& name) const;

  // Reads the configuration: its text (CRs dropped, cut at a Ctrl-Z) into *text when given,
  // and its values into *config. False with the program's own message when it is missing or
  // cannot be read ("Cannot open output file :VOSTREL.CFG." for the analyser), or its parse
  // error.
  bool read_configuration(ConfigVariant variant, ConfigRecord* config, std::string* err,
                          std::string* text = nullptr) const;

  // Reads the history. A missing one is a first run (present false, the record zero). False
  // with one line in *err for any other failure to read it whole: "Cannot read input file
  // vostrel.hst: Permission denied".
  bool read_history(HistoryFile* history, std::string* err) const;

  // Opens a log for reading, without waiting: anything but a regular file (a FIFO or a
  // directory put in its place after the listing) is refused. The descriptor, or -1 with
  // errno set; info receives its fstat.
  int open_log(const std::string& name, struct stat* info) const;

  // True when the file at path (links followed; relative to the board's directory when not
  // absolute) is one of the board's own: its configuration, its history or a log, or would
  // be created as one (a name of theirs in the board's directory). *what names it for a
  // message ("the board's history vostrel.hst").
  bool is_own_file(const std::string& path, std::string* what) const;

 private:
  void read_marker();

  int fd_ = -1;
  HistoryLock lock_;
  std::string directory_;
  std::string in_use_;
  std::string config_name_;
  std::string history_name_;
  std::string marker_name_;
  bool has_marker_ = false;
  ArchiveMarker marker_;
  std::string marker_problem_;  // why the marker that stands cannot be read as one
  std::string unsettled_;
  std::vector<std::string> log_names_;
};

}  // namespace vostrel
