#include "store/history_json.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>

#include "console/command_line.h"
#include "console/cp437.h"
#include "store/sha256.h"

namespace vostrel {

namespace {

// ordered_json keeps the document's own order, so the first unknown key named is the first
// one written.
using Json = nlohmann::ordered_json;
using Pointer = Json::json_pointer;

constexpr const char* kLabels = "labels";
constexpr const char* kBoardName = "board_name";
constexpr const char* kProtocolNames = "protocol_names";
constexpr const char* kExportedFrom = "exported_from";
constexpr const char* kBoard = "board";
constexpr const char* kHistorySha256 = "history_sha256";

// Compact, with UTF-8 left unescaped. The replace handler matters: with the default one, dump
// throws on a string that is not valid UTF-8; here the bad bytes become U+FFFD.
std::string text_of(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// --- Writing --------------------------------------------------------------------------------

// The record's numbers in file order, as the field layout counts them.
std::vector<int64_t> numbers_of(const StatsRecord& record) {
  std::vector<int64_t> numbers;
  numbers.reserve(kRecordSize / 2);
  for_each_field(record, [&](const auto& field) { numbers.push_back(field); });
  return numbers;
}

// The next count numbers, from *next on.
std::string row_text(const std::vector<int64_t>& numbers, size_t* next, size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += text_of(Json(numbers[(*next)++]));
  }
  return text + "]";
}

// The value of field, its numbers taken from *next on.
std::string value_text(const std::vector<int64_t>& numbers, size_t* next,
                       const FieldLayout& field) {
  if (field.rows == 0) return text_of(Json(numbers[(*next)++]));
  if (field.columns == 0) return row_text(numbers, next, field.rows);
  std::string text = "[\n";
  for (size_t r = 0; r < field.rows; ++r) {
    text += "    " + row_text(numbers, next, field.columns);
    text += r + 1 < field.rows ? ",\n" : "\n";
  }
  return text + "  ]";
}

// --- Reading: the text as JSON --------------------------------------------------------------

// How many containers may stand one inside another. A history document is three levels deep
// (the document, a table, its row); the library copies and destroys a value by recursion, so
// a document nested tens of thousands of levels deep would overflow the stack before any field is
// looked at. Sixteen leaves room for a value a level or two too deep to be named by its field.
constexpr size_t kDeepestNesting = 16;

// The text of each number that is not a whole one (a fraction, an exponent, a whole number
// past 64 bits), by the JSON pointer of where it stands: the document keeps only its binary
// value, and a message shows the number as the document writes it.
using NumberTexts = std::map<std::string, std::string>;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// What a syntax error found where the reading stopped, in this program's words, from the
// parser's explanation (which itself never reaches the user).
std::string found_at_syntax_error(const std::string& what) {
  // The lexer's own faults, in a token it could not read.
  if (contains(what, "invalid literal")) return "text that is not a JSON value";
  if (contains(what, "invalid number")) return "a number cut short";
  if (contains(what, "missing closing quote")) return "a string without its closing quote";
  if (contains(what, "control character")) return "a control character inside a string";
  if (contains(what, "ill-formed UTF-8") || contains(what, "BOM"))
    return "bytes that are not UTF-8";
  if (contains(what, "invalid string")) return "an escape that JSON does not have";
  // A whole token where another belongs.
  if (contains(what, "unexpected end of input")) return "the end of the text";
  if (contains(what, "unexpected string literal")) return "a string";
  if (contains(what, "unexpected number literal")) return "a number";
  for (const char* literal : {"true", "false", "null"}) {
    if (contains(what, std::string("unexpected ") + literal + " literal")) return literal;
  }
  for (const char* mark : {"'['", "'{'", "']'", "'}'", "':'", "','"}) {
    if (contains(what, std::string("unexpected ") + mark)) return mark;
  }
  return "text that is not JSON";
}

// What belonged where a syntax error stopped the reading.
std::string expected_at_syntax_error(const std::string& what) {
  if (contains(what, "; expected end of input")) return "the end of the text after the document";
  if (contains(what, "while parsing object key")) return "a member name in double quotes";
  if (contains(what, "while parsing object separator")) return "':' after the member name";
  if (contains(what, "while parsing object -")) return "',' or '}'";
  if (contains(what, "while parsing array -")) return "',' or ']'";
  return "a value";
}

const FieldLayout* field_named(const std::string& name) {
  for (const FieldLayout& field : record_layout())
    if (name == field.name) return &field;
  return nullptr;
}

std::string whole_number_range(size_t width) {
  const int64_t low = width == 2 ? INT16_MIN : INT32_MIN;
  const int64_t high = width == 2 ? INT16_MAX : INT32_MAX;
  return "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// The result is false in every case, so that a caller can report and leave in one statement.
// to_string() escapes the key: / becomes ~1 and ~ becomes ~0.
bool fail(std::string* err, const Pointer& at, const std::string& what) {
  *err = without_controls(at.to_string()) + ": " + what;
  return false;
}

// A number too large to read, as written at `at`: in a field, what the field takes.
std::string number_too_large(const Pointer& at, const std::string& written) {
  if (at.empty()) return "expected an object of history fields, found " + written;
  Pointer top = at;
  while (!top.parent_pointer().empty()) top = top.parent_pointer();
  const FieldLayout* field = field_named(top.back());
  const std::string what = field != nullptr
                               ? whole_number_range(field->width) + ", found " + written
                               : "found " + written + ", a number too large to read";
  return without_controls(at.to_string()) + ": " + what;
}

// Passes over the text once to find what the parser into a document would not say: a key
// given twice in one object (the document would keep the last), containers nested deeper than
// any history, the line and column of a syntax error, and the text of each number that is not
// a whole one.
class StrictChecker : public nlohmann::json_sax<Json> {
 public:
  explicit StrictChecker(std::string_view text) : text_(text) {}
  const std::string& error() const { return error_; }
  const NumberTexts& number_texts() const { return number_texts_; }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t& written) override {
    value();
    number_texts_[here(true).to_string()] = written;
    return true;
  }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    value();
    if (!opened()) return false;
    frames_.push_back({true, {}, {}, 0});
    return true;
  }
  bool key(string_t& key) override {
    Frame& frame = frames_.back();
    if (!frame.keys.insert(key).second) {
      Pointer at = path();
      at /= key;
      error_ = without_controls(at.to_string()) + ": given twice";
      return false;
    }
    frame.key = key;
    return true;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    value();
    if (!opened()) return false;
    frames_.push_back({false, {}, {}, 0});
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& failure) override {
    // 406: a number past the range of a double (1e400): the parser stops on it before the
    // value is taken, so it stands where the next value would.
    if (failure.id == 406) {
      error_ = number_too_large(here(false), without_controls(token));
      return false;
    }
    const std::string what = failure.what();
    error_ = where(position) + ": expected " + expected_at_syntax_error(what) + ", found " +
             found_at_syntax_error(what);
    return false;
  }

 private:
  // One for each container still open, the outermost first.
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string key;  // of the value being read, in an object
    size_t index;     // of the next value, in an array
  };

  // A value (or the start of a container) advances the array it stands in.
  bool value() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
    return true;
  }

  // Counts a container opened; refuses it past the deepest nesting, at its bracket (counted
  // from 1 as the parser counts).
  bool opened() {
    ++containers_;
    if (frames_.size() < kDeepestNesting) return true;
    error_ = where(bracket(containers_) + 1) + ": nested too deep";
    return false;
  }

  // The byte offset of the nth '[' or '{' outside strings. The parser has taken the text up to
  // the bracket it stands on, so every string before it is whole.
  size_t bracket(size_t nth) const {
    bool in_string = false;
    for (size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      if (in_string) {
        if (c == '\\')
          ++i;
        else if (c == '"')
          in_string = false;
      } else if (c == '"') {
        in_string = true;
      } else if ((c == '[' || c == '{') && --nth == 0) {
        return i;
      }
    }
    return text_.size();
  }

  // Where the value stands that was just read (taken) or is about to be.
  Pointer here(bool taken) const {
    Pointer at;
    for (size_t i = 0; i < frames_.size(); ++i) {
      const bool last = i + 1 == frames_.size();
      if (frames_[i].object)
        at /= frames_[i].key;
      else
        at /= frames_[i].index - (last && !taken ? 0 : 1);
    }
    return at;
  }

  // Where the innermost container stands.
  Pointer path() const {
    // The innermost frame is left out: its place is told by the frames around it. An array's index
    // already points past the value being read, hence the 1 taken off. In {"labels":
    // {"protocol_names": ["a", {"x": 1}]}} the inner object has moved the index to 2, and its path
    // is /labels/protocol_names/1.
    Pointer at;
    for (size_t i = 0; i + 1 < frames_.size(); ++i) {
      if (frames_[i].object)
        at /= frames_[i].key;
      else
        at /= frames_[i].index - 1;
    }
    return at;
  }

  // The parser counts bytes from 1 and stops on the last byte of the token it could not take
  // (one past the end at the end of the text): where the reader sees that the text goes wrong.
  // Lines and columns count from 1 as an editor shows them.
  std::string where(size_t position) const {
    // Turns the count from 1 into an offset from 0, without letting position 0 wrap around. For a
    // brace, a newline and two blanks, 4 bytes, the parser reports 5 at the end, so at is 4; the
    // newline at offset 1 puts line_start at 2, and the column is 4 - 2 + 1 = 3.
    const size_t at = position == 0 ? 0 : std::min(position - 1, text_.size());
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < at; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1);
  }

  std::string_view text_;
  std::vector<Frame> frames_;
  size_t containers_ = 0;  // opened so far
  NumberTexts number_texts_;
  std::string error_;
};

// --- Reading: the document as a history -----------------------------------------------------

// The document's values as a history, each fault named by its pointer.
class DocumentReader {
 public:
  explicit DocumentReader(const NumberTexts& texts) : texts_(texts) {}

  // What a message shows of a value: its kind, or a number or literal as the document writes it.
  std::string found(const Json& value, const Pointer& at) const {
    switch (value.type()) {
      case Json::value_t::object:
        return "an object";
      case Json::value_t::array:
        return "an array of " + std::to_string(value.size());
      case Json::value_t::string:
        return "a string";
      case Json::value_t::number_float: {
        const auto written = texts_.find(at.to_string());
        if (written != texts_.end()) return without_controls(written->second);
        return text_of(value);
      }
      default:
        return text_of(value);  // a whole number, true, false or null as written
    }
  }

  // One number of a field into the image at its offset.
  bool take_number(const Json& value, const Pointer& at, size_t width, std::string* image,
                   size_t offset, std::string* err) const {
    const int64_t low = width == 2 ? INT16_MIN : INT32_MIN;
    const int64_t high = width == 2 ? INT16_MAX : INT32_MAX;
    const bool whole = value.is_number_integer();
    // number_unsigned holds values up to 2^64 - 1: compared as unsigned before any conversion.
    const bool in_range =
        whole &&
        (value.is_number_unsigned() ? value.get<uint64_t>() <= static_cast<uint64_t>(high)
                                    : value.get<int64_t>() >= low && value.get<int64_t>() <= high);
    if (!in_range) return fail(err, at, whole_number_range(width) + ", found " + found(value, at));
    const auto bits = static_cast<uint32_t>(value.get<int64_t>());
    for (size_t i = 0; i < width; ++i)
      (*image)[offset + i] =
          static_cast<char>(static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu));
    return true;
  }

  // Where a row of numbers goes in the image: count numbers of width bytes from offset on.
  struct RowPlace {
    size_t width;
    size_t count;
    size_t offset;
  };

  bool take_row(const Json& value, const Pointer& at, const RowPlace& place, std::string* image,
                std::string* err) const {
    if (!value.is_array() || value.size() != place.count) {
      return fail(err, at,
                  "expected an array of " + std::to_string(place.count) + " whole numbers, found " +
                      found(value, at));
    }
    for (size_t i = 0; i < place.count; ++i) {
      if (!take_number(value[i], at / i, place.width, image, place.offset + i * place.width, err))
        return false;
    }
    return true;
  }

  bool take_field(const Json& value, const FieldLayout& field, std::string* image,
                  std::string* err) const {
    const Pointer at = Pointer() / field.name;
    if (field.rows == 0) return take_number(value, at, field.width, image, field.offset, err);
    if (field.columns == 0)
      return take_row(value, at, {field.width, field.rows, field.offset}, image, err);
    if (!value.is_array() || value.size() != field.rows) {
      return fail(err, at,
                  "expected an array of " + std::to_string(field.rows) + " rows, found " +
                      found(value, at));
    }
    for (size_t r = 0; r < field.rows; ++r) {
      const RowPlace row{field.width, field.columns,
                         field.offset + r * field.columns * field.width};
      if (!take_row(value[r], at / r, row, image, err)) return false;
    }
    return true;
  }

  bool take_string(const Json& value, const Pointer& at, std::string* text,
                   std::string* err) const {
    if (!value.is_string()) return fail(err, at, "expected a string, found " + found(value, at));
    *text = value.get<std::string>();
    return true;
  }

  bool take_labels(const Json& labels, ImportedHistory* imported, std::string* err) const {
    const Pointer at = Pointer() / kLabels;
    if (!labels.is_object()) return fail(err, at, "expected an object, found " + found(labels, at));
    for (const auto& [key, value] : labels.items()) {
      if (key == kBoardName) {
        std::string name;
        if (!take_string(value, at / key, &name, err)) return false;
        imported->board_name = name;
      } else if (key == kProtocolNames) {
        if (!value.is_array() || value.size() != kProtocolSlots) {
          return fail(err, at / key,
                      "expected an array of " + std::to_string(kProtocolSlots) +
                          " strings, found " + found(value, at / key));
        }
        std::vector<std::string> names(value.size());
        for (size_t i = 0; i < value.size(); ++i) {
          if (!take_string(value[i], at / key / i, &names[i], err)) return false;
        }
        imported->protocol_names = names;
      } else {
        return fail(err, at / key, "unknown label");
      }
    }
    return true;
  }

  bool take_exported_from(const Json& from, ImportedHistory* imported, std::string* err) const {
    const Pointer at = Pointer() / kExportedFrom;
    if (!from.is_object()) return fail(err, at, "expected an object, found " + found(from, at));
    for (const auto& [key, value] : from.items()) {
      if (key != kBoard && key != kHistorySha256) return fail(err, at / key, "unknown member");
    }
    ExportedFrom result;
    for (const char* key : {kBoard, kHistorySha256}) {
      const auto it = from.find(key);
      if (it == from.end()) return fail(err, at / key, "missing");
      std::string* text = key == kBoard ? &result.board : &result.history_sha256;
      if (!take_string(*it, at / key, text, err)) return false;
    }
    if (result.history_sha256 != kNoHistory && !is_sha256_hex(result.history_sha256)) {
      return fail(err, at / kHistorySha256,
                  std::string("expected 64 lower-case hex digits or \"") + kNoHistory +
                      "\", found " + without_controls(text_of(Json(result.history_sha256))));
    }
    imported->exported_from = result;
    return true;
  }

 private:
  const NumberTexts& texts_;
};

bool read_document(std::string_view text, ImportedHistory* imported, std::string* err) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    *err = "empty input: no history document";
    return false;
  }
  StrictChecker checker(text);
  if (!Json::sax_parse(text, &checker)) {
    *err = checker.error();
    return false;
  }
  const Json document = Json::parse(text);
  const DocumentReader reader(checker.number_texts());
  if (!document.is_object()) {
    *err = "expected an object of history fields, found " + reader.found(document, Pointer());
    return false;
  }
  ImportedHistory result;
  for (const auto& [key, value] : document.items()) {
    if (key == kLabels) {
      if (!reader.take_labels(value, &result, err)) return false;
    } else if (key == kExportedFrom) {
      if (!reader.take_exported_from(value, &result, err)) return false;
    } else if (field_named(key) == nullptr) {
      return fail(err, Pointer() / key, "unknown field");
    }
  }
  std::string image(kRecordSize, '\0');
  for (const FieldLayout& field : record_layout()) {
    const auto it = document.find(field.name);
    if (it == document.end()) return fail(err, Pointer() / field.name, "missing");
    if (!reader.take_field(*it, field, &image, err)) return false;
  }
  result.record = decode_record(image);
  *imported = result;
  return true;
}

}  // namespace

HistoryLabels labels_of(const ConfigRecord& config) {
  HistoryLabels labels;
  labels.board_name = to_utf8(config.system_name);
  for (int k = 0; k < kProtocolSlots; ++k) {
    labels.protocol_names[k] = to_utf8(config.protocols[k].name);
  }
  return labels;
}

std::string as_document_text(const std::string& text) {
  return Json::parse(text_of(Json(text))).get<std::string>();
}

std::string history_to_json(const StatsRecord& record, const HistoryLabels& labels,
                            const std::optional<ExportedFrom>& from) {
  const std::vector<int64_t> numbers = numbers_of(record);
  size_t next = 0;
  std::string names = "[";
  for (int k = 0; k < kProtocolSlots; ++k)
    names += (k > 0 ? ", " : "") + text_of(Json(labels.protocol_names[k]));
  names += "]";
  std::string text = "{\n";
  text += "  " + text_of(Json(kLabels)) + ": {\n";
  text += "    " + text_of(Json(kBoardName)) + ": " + text_of(Json(labels.board_name)) + ",\n";
  text += "    " + text_of(Json(kProtocolNames)) + ": " + names + "\n";
  text += "  }";
  for (const FieldLayout& field : record_layout())
    text += ",\n  " + text_of(Json(field.name)) + ": " + value_text(numbers, &next, field);
  if (from) {
    text += ",\n  " + text_of(Json(kExportedFrom)) + ": {\n";
    text += "    " + text_of(Json(kBoard)) + ": " + text_of(Json(from->board)) + ",\n";
    text += "    " + text_of(Json(kHistorySha256)) + ": " + text_of(Json(from->history_sha256)) +
            "\n  }";
  }
  return text + "\n}\n";
}

bool history_from_json(std::string_view text, ImportedHistory* imported, std::string* err) {
  // Every fault is checked before the library could throw; should one still come through, its
  // text is not for the user.
  try {
    return read_document(text, imported, err);
  } catch (const nlohmann::json::exception&) {
    *err = "not a history document the program can read";
    return false;
  }
}

std::vector<std::string> label_differences(const ImportedHistory& imported,
                                           const HistoryLabels& configured) {
  std::vector<std::string> lines;
  // A name as the document writes it: a JSON string, quoted and escaped, with any control
  // left in it replaced.
  const auto quoted = [](const std::string& name) { return without_controls(text_of(Json(name))); };
  // An absent label and an empty one differ: an empty name is compared like any other.
  if (!imported.board_name) {
    lines.push_back("no /labels/board_name to compare with the board's name " +
                    quoted(configured.board_name));
  } else if (*imported.board_name != configured.board_name) {
    lines.push_back("/labels/board_name is " + quoted(*imported.board_name) +
                    ", the board's name is " + quoted(configured.board_name));
  }
  if (!imported.protocol_names) {
    lines.push_back(
        "no /labels/protocol_names to compare with the configured protocols: the figures go "
        "to the slots as numbered");
    return lines;
  }
  for (int k = 0; k < kProtocolSlots; ++k) {
    // The list is taken to hold kProtocolSlots names; history_from_json accepts no other length.
    const std::string& named = (*imported.protocol_names)[static_cast<size_t>(k)];
    if (named != configured.protocol_names[k]) {
      lines.push_back("/labels/protocol_names/" + std::to_string(k) + " is " + quoted(named) +
                      ", slot " + std::to_string(k) + " is " +
                      quoted(configured.protocol_names[k]) +
                      " in the configuration: its figures go to that slot");
    }
  }
  return lines;
}

}  // namespace vostrel
