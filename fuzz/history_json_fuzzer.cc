// The history's JSON form. Any input is first read as a document: the reader must refuse or
// take it without crashing, and what it takes must be written back and read again the same.
// Then the input's first 1016 bytes (zero-filled) are a history image: exported and imported,
// it must come back byte for byte, and its document must be written again the same. What a
// document says it was exported from is written back and read again the same too.
#include <cstdlib>
#include <string>

#include "store/history_json.h"
#include "store/stats_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vostrel;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  HistoryLabels labels;
  labels.board_name = "Fuzz \"Board\" \xC3\xA9";
  labels.protocol_names[0] = "Xmodem";

  ImportedHistory read;
  std::string err;
  if (history_from_json(input, &read, &err)) {
    if (!err.empty()) abort();
    const std::string doc = history_to_json(read.record, labels, read.exported_from);
    ImportedHistory again;
    if (!history_from_json(doc, &again, &err) || !(again.record == read.record) ||
        again.exported_from != read.exported_from)
      abort();
  } else if (err.empty() || err.find('\n') != std::string::npos ||
             err.find("json.exception") != std::string::npos) {
    abort();  // a refusal is one line, in the program's own words
  }

  std::string image(input.substr(0, kRecordSize));
  image.resize(kRecordSize, '\0');
  const std::string doc = history_to_json(decode_record(image), labels);
  ImportedHistory imported;
  if (!history_from_json(doc, &imported, &err)) abort();
  if (encode_record(imported.record) != image) abort();
  if (history_to_json(imported.record, labels) != doc) abort();
  if (!imported.board_name || *imported.board_name != labels.board_name) abort();
  return 0;
}
