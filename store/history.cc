/*
 * Saves the record by encoding it into a prepared file and then committing that file, either in
 * one call or in two that let a caller do other work between them.
 */
#include "store/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/posix_io.h"
#include "store/atomic_file.h"

namespace vostrel {

bool prepare_history(const StatsRecord& record, PreparedFile* file, std::string* err,
                     const std::string& path) {
  return file->prepare(path, encode_record(record),
                       output_file_words(path, "Cannot open output file " + path), err);
}

bool commit_history(PreparedFile* file, std::string* err, const std::string& path) {
  if (!file->commit(err)) return false;
  // Reached only after a successful commit; a failed one sweeps nothing.
  remove_leftover_temporaries(path);
  return true;
}

bool save_history(const StatsRecord& record, std::string* err, const std::string& path) {
  PreparedFile file;
  // A failed prepare skips the commit.
  return prepare_history(record, &file, err, path) && commit_history(&file, err, path);
}

}  // namespace vostrel
