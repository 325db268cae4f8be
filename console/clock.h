// The local date and time, read once.
#pragma once

namespace vostrel {

struct Timestamp {
  int day = 1;     // of the month, 1 to 31
  int month = 1;   // 1 to 12
  int year = 1970;
  int hour = 0;    // 0 to 23
  int minute = 0;
};

// One reading of the local clock: time and date come from the same instant, so a run at
// midnight cannot show one day's date with the next day's time.
Timestamp read_clock();

}  // namespace vostrel
