// The cumulative statistics record and its 1016-byte little-endian image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Calls visit(field) for every field in file order, with an int32_t& or an int16_t&.
// Encoding and decoding both walk this one list, so the order is written down once.
template <class Record, class Visit>
void for_each_field(Record& r, Visit&& visit) {
  int32_t* const head[] = {
      &r.total_calls,
      &r.local_logins,
      &r.calls_300,
      &r.calls_1200,
      &r.calls_2400,
      &r.calls_9600,
      &r.calls_19200,
      &r.reserved_speed,
      &r.denied_access,
      &r.calls_8bit,
      &r.calls_ansi,
      &r.calls_mnp,
      &r.login_verifications,
      &r.new_users,
      &r.logoff_normal,
      &r.logoff_carrier_drop,
      &r.logoff_inactivity,
      &r.logoff_forced,
      &r.logoff_time_exceeded,
      &r.comments_to_sysop,
      &r.sysop_paged,
      &r.conference_changes,
      &r.online_upgrades,
      &r.system_events,
      &r.newsletters_read,
      &r.bbs_errors,
      &r.bulletins_read,
      &r.doors_run,
      &r.tomcat_runs,
      &r.archives_viewed,
      &r.file_stats_viewed,
      &r.over_download_limit,
      &r.ratio_warnings,
      &r.virus_scan_failures,
      &r.downloads_cancelled,
      &r.uploads_cancelled,
  };
  for (int32_t* f : head) visit(*f);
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

// The 1016-byte image of the record, little-endian, fields in file order.
std::string encode_record(const StatsRecord& record);

// Fills a zero record from the first bytes of an image: every byte present up to offset 1015
// is stored at its offset, the rest stays zero, bytes past 1015 are ignored.
StatsRecord decode_record(std::string_view image);

}  // namespace vostrel
