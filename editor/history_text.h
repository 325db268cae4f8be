// vostedit --export, --import and --restore: the history as a JSON document, for backups,
// diffs and corrections made with other tools. None needs a terminal.
#pragma once

#include <string>

namespace vostrel {

// Standard input or output in place of a file.
constexpr const char* kStandardStream = "-";

// Writes the history of the board in directory as a document to target ("" or "-" for
// standard output; a file is replaced whole). Reads without the lock: the history is only
// ever replaced whole, so a read sees one saved history, and an export can run while a long
// editor session holds the lock (or while an import at the other end of a pipe waits for
// it). Returns the exit status; a failure has been reported on standard error.
int export_history(const std::string& target, const std::string& directory = ".");

// Reads a document from source ("-" for standard input) and, when it holds a whole history
// exported from this board's history as it now stands, saves it as the board's history under
// the lock, as an editor session saves. A fault in the document, a history changed since the
// export (or a document that does not say what it was exported from), a history in use or a
// failed save writes nothing. Returns the exit status.
int import_history(const std::string& source, const std::string& directory = ".");

// As import_history, but over whatever the history now holds: a backup put back on purpose.
// Says in one line on standard error what it replaced.
int restore_history(const std::string& source, const std::string& directory = ".");

}  // namespace vostrel
