#include "viewer/trend_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/command_line.h"
#include "console/formatted.h"
#include "store/archive_manifest.h"
#include "store/board.h"
#include "store/board_files.h"
#include "store/history.h"
#include "store/sha256.h"
#include "store/whole_file.h"

namespace vostrel {
namespace {

std::string reason(int error) {
  return std::strerror(error);
}

// A file of the run directory run_fd, never through a link: a link or anything but a regular
// file is not what the run wrote there. False with *why; *missing when there is none.
bool read_own_file(int run_fd, const std::string& name, size_t limit, std::string* bytes,
                   bool* missing, std::string* why) {
  std::string read_why;
  if (read_whole_file(run_fd, name, limit, bytes, missing, &read_why, O_NOFOLLOW)) return true;
  const std::string shown = without_controls(name);
  *why = *missing ? "there is no " + shown + " in it"
                  : "its " + shown + " cannot be read: " + read_why;
  return false;
}

// A history copy of the run directory, checked: the 1016 bytes of a record whose SHA-256 is
// the manifest's. False with *why.
bool read_history_copy(int run_fd, const std::string& name, const std::string& sha256,
                       std::string* image, bool* missing, std::string* why) {
  if (!read_own_file(run_fd, name, kHistoryLimit, image, missing, why)) return false;
  const std::string shown = without_controls(name);
  if (image->size() != kRecordSize) {
    *why = formatted("its %s has %zu bytes, not the %zu of a record", shown.c_str(), image->size(),
                     kRecordSize);
    return false;
  }
  if (sha256_hex(*image) != sha256) {
    *why = "its " + shown + " is not the history its manifest names (another SHA-256)";
    return false;
  }
  return true;
}

// What the run directory name of the archive holds; run.fault says what could not be had.
// *not_a_run when nothing of a run stands under that name: it is gone since it was listed, or
// it is a file, which only takes the name, as vostrel --archive takes it.
TrendRunInput read_run(int dir_fd, const std::string& name, bool* not_a_run) {
  TrendRunInput run;
  run.name = name;
  *not_a_run = false;
  if (!parse_calendar_date(std::string_view(name).substr(0, 10), &run.date)) {
    run.fault = "its name is no date of the calendar";
    return run;
  }
  const int run_fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (run_fd < 0) {
    const int error = errno;
    // A link fails as ELOOP or, with O_DIRECTORY, as ENOTDIR, as a file does.
    struct stat info;
    const bool link =
        error == ELOOP ||
        (error == ENOTDIR && fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(info.st_mode));
    *not_a_run = !link && (error == ENOENT || error == ENOTDIR);  // gone, or a file of that name
    run.fault =
        link ? "a symbolic link, not a run directory" : "it cannot be opened: " + reason(error);
    return run;
  }
  std::string text, why;
  bool missing = false;
  Manifest manifest;
  if (!read_own_file(run_fd, kManifestFile, static_cast<size_t>(kManifestLimit), &text, &missing,
                     &why)) {
    run.fault = why;
  } else if (!parse_manifest(text, &manifest, &why)) {
    run.fault = std::string("its ") + kManifestFile + " is not a manifest of vostrel --archive (" +
                why + ")";
  }
  if (!run.fault.empty()) {
    close(run_fd);
    return run;
  }
  run.complete = manifest.complete;
  run.logs = static_cast<int64_t>(manifest.logs.size());
  for (const ManifestLog& log : manifest.logs) run.lines += log.lines;
  run.before_sha256 = manifest.history_before;
  run.after_sha256 = manifest.history_after;
  if (manifest.history_before.empty()) {
    run.before.assign(kRecordSize, '\0');  // a board's first run starts from zeros
    run.before_known = true;
  } else {
    run.before_known = read_history_copy(run_fd, manifest.history_name, manifest.history_before,
                                         &run.before, &missing, &run.fault);
  }
  if (run.before_known) {
    run.after_known = read_history_copy(run_fd, history_after_name(manifest.history_name),
                                        manifest.history_after, &run.after, &missing, &run.fault);
    // An earlier vostrel kept no history after: the next run's history before may stand for it.
    if (!run.after_known && missing) run.fault.clear();
  }
  close(run_fd);
  return run;
}

// The board's history in the current directory, as vostview finds the board; "" when there is
// none or it cannot be read.
void read_board_history(std::string* sha256, std::string* image) {
  std::string name, err, why;
  bool missing = false;
  sha256->clear();
  if (!find_board_file(".", kHistoryFile, &name, &err)) return;
  if (read_whole_file(AT_FDCWD, name, kHistoryLimit, image, &missing, &why))
    *sha256 = sha256_hex(*image);
}

std::string join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

bool read_trend(int dir_fd, const std::string& dir, const TrendRuns::RowSink& rows,
                TrendReading* reading, std::string* err) {
  *reading = TrendReading{};
  std::vector<std::string> names;
  if (!list_directory(dir_fd, &names)) {
    *err = "cannot read the archive " + without_controls(dir) + ": " + reason(errno);
    return false;
  }
  std::vector<std::string> runs;
  for (const std::string& name : names) {
    std::string date;
    int sequence = 0;
    if (parse_run_directory_name(name, &date, &sequence)) runs.push_back(name);
  }
  std::sort(runs.begin(), runs.end(),
            [](const std::string& a, const std::string& b) { return run_directory_before(a, b); });

  TrendRuns trend(rows, [&](const std::string& run, const std::string& why) {
    ++reading->left_out;
    std::fprintf(stderr, "vostview: %s: %s; left out\n", without_controls(join(dir, run)).c_str(),
                 without_controls(why).c_str());
  });
  for (const std::string& name : runs) {
    bool not_a_run = false;
    TrendRunInput run = read_run(dir_fd, name, &not_a_run);
    if (not_a_run) continue;
    ++reading->run_directories;
    trend.add(std::move(run));
  }
  if (trend.waits_for_board()) {
    std::string sha256, image;
    read_board_history(&sha256, &image);
    trend.finish(sha256, image);
  }
  return true;
}

}  // namespace vostrel
