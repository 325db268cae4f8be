// The cumulative statistics record and its 1016-byte little-endian image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

constexpr size_t kRecordSize = 1016;
constexpr int kProtocolSlots = 10;
constexpr int kRateColumns = 11;  // ten protocol slots and the Other column
constexpr int kRateClasses = 10;  // 300..19200 bps, without and with MNP

// All fields are zero on construction. The in-memory layout is ours; only the encoded
// image is fixed (see encode_record).
struct StatsRecord {
  int32_t total_calls = 0;
  int32_t local_logins = 0;
  int32_t calls_300 = 0;
  int32_t calls_1200 = 0;
  int32_t calls_2400 = 0;
  int32_t calls_9600 = 0;
  int32_t calls_19200 = 0;
  int32_t reserved_speed = 0;
  int32_t denied_access = 0;
  int32_t calls_8bit = 0;
  int32_t calls_ansi = 0;
  int32_t calls_mnp = 0;
  int32_t login_verifications = 0;
  int32_t new_users = 0;
  int32_t logoff_normal = 0;
  int32_t logoff_carrier_drop = 0;
  int32_t logoff_inactivity = 0;
  int32_t logoff_forced = 0;
  int32_t logoff_time_exceeded = 0;
  int32_t comments_to_sysop = 0;
  int32_t sysop_paged = 0;
  int32_t conference_changes = 0;
  int32_t online_upgrades = 0;
  int32_t system_events = 0;
  int32_t newsletters_read = 0;
  int32_t bbs_errors = 0;
  int32_t bulletins_read = 0;
  int32_t doors_run = 0;
  int32_t tomcat_runs = 0;
  int32_t archives_viewed = 0;
  int32_t file_stats_viewed = 0;
  int32_t over_download_limit = 0;
  int32_t ratio_warnings = 0;
  int32_t virus_scan_failures = 0;
  int32_t downloads_cancelled = 0;
  int32_t uploads_cancelled = 0;
  int32_t protocol_downloads[kProtocolSlots] = {};
  int32_t other_downloads = 0;
  int32_t protocol_uploads[kProtocolSlots] = {};
  int32_t other_uploads = 0;
  int32_t cps_average[kRateClasses][kRateColumns] = {};
  int16_t cps_samples[kRateClasses][kRateColumns] = {};
  int32_t calls_by_hour[24] = {};
  int32_t calls_by_weekday[7] = {};

  bool operator==(const StatsRecord&) const = default;
};

// The 36 counters at offsets 0 to 143, in file order, with their names.
struct NamedCounter {
  const char* name;
  int32_t StatsRecord::*field;
};
inline constexpr NamedCounter kHeadCounters[] = {
    {"total_calls", &StatsRecord::total_calls},
    {"local_logins", &StatsRecord::local_logins},
    {"calls_300", &StatsRecord::calls_300},
    {"calls_1200", &StatsRecord::calls_1200},
    {"calls_2400", &StatsRecord::calls_2400},
    {"calls_9600", &StatsRecord::calls_9600},
    {"calls_19200", &StatsRecord::calls_19200},
    {"reserved_speed", &StatsRecord::reserved_speed},
    {"denied_access", &StatsRecord::denied_access},
    {"calls_8bit", &StatsRecord::calls_8bit},
    {"calls_ansi", &StatsRecord::calls_ansi},
    {"calls_mnp", &StatsRecord::calls_mnp},
    {"login_verifications", &StatsRecord::login_verifications},
    {"new_users", &StatsRecord::new_users},
    {"logoff_normal", &StatsRecord::logoff_normal},
    {"logoff_carrier_drop", &StatsRecord::logoff_carrier_drop},
    {"logoff_inactivity", &StatsRecord::logoff_inactivity},
    {"logoff_forced", &StatsRecord::logoff_forced},
    {"logoff_time_exceeded", &StatsRecord::logoff_time_exceeded},
    {"comments_to_sysop", &StatsRecord::comments_to_sysop},
    {"sysop_paged", &StatsRecord::sysop_paged},
    {"conference_changes", &StatsRecord::conference_changes},
    {"online_upgrades", &StatsRecord::online_upgrades},
    {"system_events", &StatsRecord::system_events},
    {"newsletters_read", &StatsRecord::newsletters_read},
    {"bbs_errors", &StatsRecord::bbs_errors},
    {"bulletins_read", &StatsRecord::bulletins_read},
    {"doors_run", &StatsRecord::doors_run},
    {"tomcat_runs", &StatsRecord::tomcat_runs},
    {"archives_viewed", &StatsRecord::archives_viewed},
    {"file_stats_viewed", &StatsRecord::file_stats_viewed},
    {"over_download_limit", &StatsRecord::over_download_limit},
    {"ratio_warnings", &StatsRecord::ratio_warnings},
    {"virus_scan_failures", &StatsRecord::virus_scan_failures},
    {"downloads_cancelled", &StatsRecord::downloads_cancelled},
    {"uploads_cancelled", &StatsRecord::uploads_cancelled},
};
static_assert(sizeof(kHeadCounters) / sizeof(kHeadCounters[0]) * 4 == 144);

// Calls visit(field) for every field in file order, with an int32_t& or an int16_t& (const on a
// const record). Encoding, decoding and the text form all walk this one list, so the order is
// written down once.
template <class Record, class Visit>
void for_each_field(Record& r, Visit&& visit) {
  for (const NamedCounter& counter : kHeadCounters) visit(r.*counter.field);
  for (auto& f : r.protocol_downloads) visit(f);
  visit(r.other_downloads);
  for (auto& f : r.protocol_uploads) visit(f);
  visit(r.other_uploads);
  for (auto& row : r.cps_average)
    for (auto& f : row) visit(f);
  for (auto& row : r.cps_samples)
    for (auto& f : row) visit(f);
  for (auto& f : r.calls_by_hour) visit(f);
  for (auto& f : r.calls_by_weekday) visit(f);
}

// Where each named field stands in the image, in file order: the one list of the names and
// offsets for everything that shows the record field by field (its text form).
struct FieldLayout {
  const char* name;
  size_t offset;   // of the first number
  size_t width;    // bytes of one number: 4 (int32) or 2 (int16)
  size_t rows;     // 0 for a single number, else the length of the list (of rows)
  size_t columns;  // the length of each row of a table, else 0
};

// The 44 named fields, covering the 1016 bytes once each.
const std::vector<FieldLayout>& record_layout();

// The 1016-byte image of the record, little-endian, fields in file order.
std::string encode_record(const StatsRecord& record);

// Fills a zero record from the first bytes of an image: every byte present up to offset 1015
// is stored at its offset, the rest stays zero, bytes past 1015 are ignored.
StatsRecord decode_record(std::string_view image);

}  // namespace vostrel
