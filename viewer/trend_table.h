// The trend as a table for the terminal: a row per day (or week, or month), calls, new users,
// downloads and uploads, and a bar of the calls; the days without a run and the corrections
// as rows of their own. Written as a display file's text (code page 437, colour codes, a
// pause between screens), so that it is shown, paged and piped as any display file is.
#pragma once

#include <string>

#include "viewer/trend_data.h"

namespace vostrel {

enum class TrendPeriod { kDay, kWeek, kMonth };

// Rows of figures on one screen, under the title, the column headings and the rule; the last
// row of the screen holds the pause's prompt.
constexpr int kTrendRowsPerScreen = 21;
// By day when the days take at most this many screens, else by week when the weeks do, else
// by month (27 years of months are 16 screens).
constexpr int kTrendFewScreens = 4;

// A period of the table: its rows (figures, days or weeks without a run, corrections, the
// total) as the table would show them.
int trend_rows(const Trend& trend, TrendPeriod period);
TrendPeriod trend_period(const Trend& trend);

// The table as display text. Paged: the title, the headings and kTrendRowsPerScreen rows a
// screen, a pause between screens; otherwise the title and headings once and every row.
std::string trend_table(const Trend& trend, bool paged);

}  // namespace vostrel
