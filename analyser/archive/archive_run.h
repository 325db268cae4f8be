// The file work of vostrel --archive DIR around the run: settling a run that was cut short,
// the checks before anything is counted, the run's directory before the history is saved,
// and moving the logs after.
//
// Everything is decided first by plan(), which changes nothing (vostrel --check asks it too
// and shows what it decided); settle(), prepare() and move_logs() then carry that plan out.
// DIR is opened once, as the sysop's own path (links in it followed); every entry under it is
// made, opened, listed, moved and removed relative to a directory descriptor and never through
// a symbolic link. A link where a directory or file of the run's own should stand is refused
// with one line naming it, and left alone. What the run makes under DIR belongs to whoever DIR
// belongs to (write_new_file_at and make_directory_at in archive_run.cc make every file and
// directory of it), so that a run as root leaves the archive to the board's user.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analyser/scan/log_head.h"
#include "analyser/scan/log_reader.h"
#include "console/clock.h"
#include "store/archive_manifest.h"
#include "store/board.h"
#include "store/sha256.h"

namespace vostrel {

// A log of the board as the run reads it: the bytes it counts, by SHA-256 and size, and the
// file that holds them.
struct LogDigest {
  std::string name;  // as the board's directory names it
  FileDigest digest;
  std::string head;         // SHA-256 of its head (log_head.h), "" when not taken
  std::string first_bytes;  // as log_head keeps them
};

// Hashes every log of names in the board (the current directory) as the run opens a log.
// False with "Cannot archive NAME: reason; nothing counted" in *err for the first that cannot
// be read.
bool digest_logs(const std::vector<std::string>& names, std::vector<LogDigest>* digests,
                 std::string* err);

// A log the run counts and then moves.
struct PlannedLog {
  std::string name;
  bool link = false;
  dev_t entry_device = 0;  // of the name itself (the link when it is one)
  ino_t entry_inode = 0;
  dev_t device = 0;  // of the file read
  ino_t inode = 0;
  int64_t size = 0;
  std::string sha256;
  std::string head;         // SHA-256 of its head (log_head.h)
  std::string first_bytes;  // as log_head keeps them
  int64_t lines = 0;        // known once counted (match_counted)
  int64_t ctrl_z_at = -1;
};

// What an --archive run will do in DIR, as plan() decided it.
struct ArchivePlan {
  std::vector<std::string> leftovers;  // hidden directories of runs cut short while making them
  // A line for each run directory of another board that is not complete: left alone.
  std::vector<std::string> others;
  bool pending = false;      // the newest run directory of this board that is not complete
  std::string pending_name;  // its name in DIR
  Manifest pending_manifest;
  PendingAction action = PendingAction::kRefuse;
  std::vector<LogDigest> finish_moves;      // logs finishing moves on from the board, verified
  std::vector<std::string> finish_missing;  // listed, but neither in its directory nor the board
  std::vector<std::string> undo_moves;      // logs undoing moves back to the board, verified
  std::vector<std::string> to_count;        // the board's logs this run counts, in order
  std::vector<PlannedLog> logs;             // what this run counts and moves, in reading order
  std::string date;                         // of the run, for its directory's name
  std::string run_name;                     // its directory's name in DIR; "" without a log
  std::vector<std::string> size_differs;    // archived logs whose size is not the manifest's
};

// One thing a plan will do, for vostrel --check: a short label and a line like
// describe_pending's.
struct PlanLine {
  std::string label;
  std::string text;
};

class ArchiveRun {
 public:
  // board_directory is the board's (the current directory's) absolute path, which the
  // manifest names: a run directory whose manifest names another board is never settled here.
  ArchiveRun(std::string archive_dir, std::string board_directory)
      : archive_dir_(std::move(archive_dir)), board_directory_(std::move(board_directory)) {}
  ~ArchiveRun();
  ArchiveRun(const ArchiveRun&) = delete;
  ArchiveRun& operator=(const ArchiveRun&) = delete;

  // Decides, changing nothing, what the run will do in DIR before it counts: what becomes of a
  // run that was cut short (from the history now, history_name as the board read it), and so
  // which of logs (the board's, in reading order) the run counts: planned().to_count, less
  // those that finishing the run cut short moves (they are read here for their digests, and
  // for nothing else). False with the run's refusal in *err (one line): a link or a damaged
  // manifest in DIR, a run cut short that cannot be settled.
  bool plan(const std::string& history_name, const HistoryFile& history,
            const std::vector<std::string>& logs, const Timestamp& when, std::string* err);
  // After counting, before anything is written: the rest of the plan from the logs as the
  // count read them (counted, in the order of to_count, each with its digest from that very
  // read): a log that cannot be moved into DIR, was counted before (by any run but one that the
  // settling undoes: its bytes, or its head, as a grown copy or a beginning of a log counted)
  // or begins as another of the run does is refused, and the run's directory is named. False
  // with the refusal in *err.
  bool plan_logs(const std::vector<LogFacts>& counted, std::string* err);
  const ArchivePlan& planned() const { return plan_; }

  // What the plan will do, for vostrel --check (as far as it got when plan() refused).
  std::vector<PlanLine> describe() const;

  // Sweeps the leftovers and finishes or undoes the run cut short, as planned; *said is what
  // was done, a line for each ("" when nothing), after a line for each run of another board
  // left alone. False with *err when a step fails.
  bool settle(std::string* said, std::string* err);

  // Makes the run's directory with the history copies (before the run, and history_after, the
  // one it saves) and the manifest, flushed to disk, and checks that no log changed since it was
  // hashed. Called once the history about to be saved is known, before it is put in place. Does
  // nothing when there is no log.
  bool prepare(const std::string& history_after, std::string* err);

  // After the history is in place: moves every log into the run's directory, checks each
  // archived file's size against what was counted, and marks the directory complete. *said
  // gets a line for each log that grew meanwhile (its manifest says so too). False with *err
  // naming the first log that could not be moved.
  bool move_logs(std::string* said, std::string* err);

  size_t log_count() const { return plan_.logs.size(); }
  int64_t line_count() const;
  const std::string& run_directory() const { return run_directory_; }

 private:
  bool refuse_log(const std::string& name, const std::string& why, std::string* err) const;
  // plan's steps: DIR opened and listed (*names; none when it is not there yet); its entries
  // of a run's name sorted out (a link refused, a leftover checked, *run_names the run
  // directories); every run's manifest read, its archived sizes checked, and kept (the run cut
  // short of this board open as pending_fd_); the logs the run cut short listed, of logs.
  bool open_archive_to_read(std::vector<std::string>* names, std::string* err);
  bool sort_entries(const std::vector<std::string>& names, std::vector<std::string>* run_names,
                    std::string* err);
  bool check_leftover(const std::string& name, const std::string& path, std::string* err) const;
  bool read_manifests(std::vector<std::string> run_names, std::string* err);
  void note_sizes_that_differ(int run_fd, const std::string& path, const Manifest& manifest);
  void keep_manifest(int run_fd, const std::string& name, const std::string& path,
                     Manifest manifest);
  std::vector<std::string> listed_by_pending(const std::vector<std::string>& logs) const;
  bool plan_settling(const std::vector<LogDigest>& logs, const std::string& history_now,
                     std::string* err);
  // plan_settling's two ways, for the run cut short at run (as shown): finishing it (its logs
  // still in the board, as they were counted) or taking it away (only what it put there).
  bool plan_finishing(const std::vector<LogDigest>& logs, const std::string& run, std::string* err);
  bool plan_undoing(const std::string& run, std::string* err);
  bool plan_logs(const std::vector<LogDigest>& logs, const std::vector<std::string>& taken,
                 std::string* err);
  // plan_logs' steps, each false with the refusal in *err: DIR (or the directory it is made
  // in) writable, and on the board's file system (dir_info its status); what DIR counted
  // before; a log still the file read (*log filled from digest); its bytes or its head not
  // counted before; nor shared with a log planned before it.
  struct CountedBefore;
  bool check_archive_place(const std::string& first, std::string* err) const;
  bool check_board_file_system(const std::string& first, const struct stat& dir_info,
                               std::string* err) const;
  CountedBefore counted_before() const;
  bool identify_log(const LogDigest& digest, PlannedLog* log, std::string* err) const;
  bool check_not_counted_before(const PlannedLog& log, const CountedBefore& before,
                                std::string* err) const;
  bool check_not_shared(const PlannedLog& log, std::string* err) const;
  bool refuse_shared(const std::string& name, SharedBeginning how, const std::string& other,
                     const char* then, std::string* err) const;
  bool still_the_file_read(const PlannedLog& log, bool size_too) const;
  // settle's two ways for the run cut short at run (as shown), after the lines of others:
  // finishing it (its logs moved into it, each *grown line for a log that grew meanwhile, then
  // its manifest marked complete) or taking it away (its logs moved back, then the directory
  // renamed out of the way and removed).
  bool finish_pending(const std::string& others, const std::string& run, std::string* said,
                      std::string* err);
  bool move_finishing_logs(const std::string& run, Manifest* complete, std::string* grown,
                           std::string* err);
  bool undo_pending(const std::string& others, const std::string& run, std::string* said,
                    std::string* err);
  bool take_away_pending(const std::string& run, std::string* err);
  // prepare's steps, each false with the errno that stopped it in *error: DIR opened (made
  // when missing) and its owner and mode in *archive; the run's directory written under a
  // hidden name (*hidden) with the histories and the manifest; that directory given its name.
  bool open_archive_to_write(struct stat* archive, int* error);
  bool write_unfinished_run(const std::string& history_after, const struct stat& archive,
                            std::string* hidden, int* error);
  bool name_run_directory(const std::string& hidden, int* error);
  bool of_this_board(const Manifest& manifest) const;
  void close_all();

  std::string archive_dir_;
  std::string board_directory_;
  std::string history_name_;
  std::string history_before_;  // bytes
  bool had_history_ = false;
  bool planned_ = false;            // plan() and plan_logs() decided everything
  std::vector<std::string> taken_;  // names in DIR a new run directory may not take
  ArchivePlan plan_;
  std::vector<Manifest> counted_;          // every manifest of DIR the counted-before check takes
  std::vector<std::string> counted_dirs_;  // and its run directory, as shown
  int dir_fd_ = -1;                        // DIR, once it exists
  int pending_fd_ = -1;                    // the run cut short
  int run_fd_ = -1;                        // this run's directory
  Manifest manifest_;
  std::string run_directory_;
};

}  // namespace vostrel
