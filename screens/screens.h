// The six screens of the statistics, each described once: rows, labels, which field of the
// record each number shows, its width and so its column. The analyser draws them into the
// report (a Wildcat display file, in colour) and the editor onto its pages (where the numbers
// are fields); where the two differ, the row says so.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "store/stats_record.h"

namespace vostrel {

// Who draws: the analyser's report file or one of the editor's console pages.
enum class Medium { kReport, kPage };

// The four colour roles of the report; a page has no colour.
enum class Colour : uint8_t { kFrame, kTitle, kLabel, kValue };

// Where a number of the record's tables stands: index is the row's slot (protocol rows), the
// column or the hour. The screens only read the number; the editor's fields write it.
struct Reach {
  const int32_t& (*read)(const StatsRecord& stats, int index) = nullptr;
  int32_t& (*write)(StatsRecord& stats, int index) = nullptr;
};

// A count's share of a total, as the report prints it ("%3d%%").
enum class Denominator : uint8_t { kTotalCalls, kTotalDownloads, kTotalUploads };
// The two transfer totals, which each program works out by its own rule.
enum class Total : uint8_t { kDownloads, kUploads };

enum class ElementKind : uint8_t {
  kColour,      // switches to a colour; takes no column
  kMacro,       // a display-file macro of the report ("@CLS@"); takes no column, not on a page
  kText,        // fixed text, right-aligned in width columns when width is not 0
  kCount,       // a counter of the record, "%*ld" in width columns; a field on a page
  kTotal,       // a transfer total, "%*ld"; never a field
  kPercentage,  // the share of the count before it in its denominator, "%3d%%"
  kSlotName,    // the protocol name of the row's slot, right-aligned in width columns
  kSystemName,  // the board's name, left-aligned in width columns
  kCreated,     // the run's date and time, "dd/mm/yyyy at hh:mm"
  kBar,         // the bar of the weekday count before it, 50 columns
  kCells,       // the histogram's 24 cells of the row's height
  kScale,       // the weekday scale's ten labels, "...%2d" each
  kRowScale,    // the histogram row's label, " %3d "
  kPadTo,       // blanks until the line is width columns long
};

struct Element {
  ElementKind kind = ElementKind::kText;
  Colour colour = Colour::kFrame;
  const char* text = "";            // UTF-8 as it looks; code page 437 on the screen
  const char* page_text = nullptr;  // the page's own text where it differs from the report's
  int width = 0;
  int32_t StatsRecord::*counter = nullptr;
  Reach reach;  // for counters in the record's tables
  Denominator denominator = Denominator::kTotalCalls;
  Total total = Total::kDownloads;
  bool report_only = false;  // a page shows blanks of the same width in its place
  // The texts in code page 437, converted once when the screens are first described.
  std::string report_cp437;
  std::string page_cp437;

  // A row reads as its report format did: colours and texts in turn.
  Element(const char* fixed_text) : text(fixed_text) {}  // NOLINT(google-explicit-constructor)
  Element(Colour c)
      : kind(ElementKind::kColour), colour(c) {}  // NOLINT(google-explicit-constructor)
  explicit Element(ElementKind k) : kind(k) {}
};

// Which rows a row stands for.
enum class Repeat : uint8_t {
  kOnce,
  kEachSlot,    // one row for each slot shown (the report's configured ones, a page's ten)
  kAfterSlots,  // once, with the index of the column after the slots shown
  kHeights,     // the histogram's ten rows, index 10 (top) down to 1
};

// When the report writes a row; a page always draws it.
enum class ReportShows : uint8_t { kAlways, kOtherTransfers, kOtherDownloads };

struct Row {
  std::vector<Element> elements;
  Repeat repeat = Repeat::kOnce;
  ReportShows report_shows = ReportShows::kAlways;
};

// Fields that stand on no drawn number: count of them, field k editing reach at index k, at
// column first_column + k * step, row first_row + k % rows.
struct StaggeredFields {
  Reach reach;
  int count = 0;
  int first_column = 0;
  int step = 0;
  int first_row = 0;
  int rows = 1;
  int width = 0;
};

// One screen as described, for the report and a page alike (the viewer's Screen is a screen of
// cells played back).
struct ScreenLayout {
  std::vector<Row> rows;
  bool pause_ends_line = true;  // the report's "@PAUSE@" after the screen, with its line end
  StaggeredFields staggered;
};

enum class ScreenName : uint8_t { kCallers, kGeneral, kProtocols, kRates, kDays, kHours };
// The screens in the order both programs show them: the one place the order is written.
inline constexpr ScreenName kScreensInOrder[] = {ScreenName::kCallers,   ScreenName::kGeneral,
                                                 ScreenName::kProtocols, ScreenName::kRates,
                                                 ScreenName::kDays,      ScreenName::kHours};
const ScreenLayout& screen(ScreenName name);

// Whether a page has a field of this many columns, as the screens describe their numbers.
bool is_page_field_width(int width);

// What a screen shows besides the record. The report and the page work the totals out by
// their own rules.
struct ScreenFigures {
  int32_t total_downloads = 0;
  int32_t total_uploads = 0;
  const std::string* padded_names = nullptr;  // the slots' names, configuration bytes
  int report_slots = 0;  // the configured slots, 0 to kProtocolSlots; a page shows all ten
  std::string_view system_name;
  Timestamp when;
  // The report's four colour codes, in the order of Colour; a page has none.
  const std::string* colours = nullptr;
  // Whether the report's Other rows are written (a page shows them always).
  bool other_transfers = false;
  bool other_downloads = false;
};

// An editable number of a page: where it stands and which counter it corrects (a counter of
// its own, or the number at index of a table).
struct Field {
  int column;
  int row;
  int width;
  int32_t StatsRecord::*counter = nullptr;
  Reach reach;
  int index = 0;
};

// The number a field corrects, in the record the editor writes to.
int32_t& field_value(StatsRecord* stats, const Field& field);

// One drawn screen: its lines in code page 437 without line ends (a report line with its
// colour codes and macros in place), and on a page its fields in the order the sysop edits
// them: the numbers as they stand on the page, top to bottom, left to right.
struct DrawnScreen {
  std::vector<std::string> lines;
  std::vector<Field> fields;
};

// Draws screen name of the record; only a page has fields. The graphs are scaled from the
// record as it stands now.
DrawnScreen draw_screen(ScreenName name, Medium medium, const StatsRecord& stats,
                        const ScreenFigures& figures);

}  // namespace vostrel
