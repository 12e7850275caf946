#pragma once
// CSV exports of shot records in three layouts. Renders text only; writing it is the caller's.
//
// Every line ends in a line feed, header lines included. Cells are joined with ","; a cell whose
// text holds a comma, a double quote, a carriage return or a line feed (a club code reported by
// the simulator could) is quoted as RFC 4180 asks, so it can never shift a column. Nothing the
// program records itself needs that, so ordinary exports carry no quotes at all. A text cell that
// starts with "=", "+", "-", "@", a tab or a carriage return gets a leading "'", so a spreadsheet
// shows it as text instead of running it as a formula; numbers are written as they are.
#include "core/history/record.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::history {

// The layout of an export: the program's own with every recorded value, a Garmin-style driving
// range layout and an Awesome Golf layout. Offered in this order; the first is the default.
enum class ExportFormat : uint8_t { KestrinConnect, GarminGolf, AwesomeGolf };

// Whether an export writes a row for the record: excluded records are left out.
bool exported(const ShotRecord& record);
// The whole export: the exported records in their order.
std::string export_text(ExportFormat format, const std::vector<ShotRecord>& records);

// The file name proposed for an export made at `now`: "kestrin-connect-shots-2026-10-21.csv"
// (local date), "DrivingRange-2026-10-21_12-03-07_+0000.csv" (UTC date and time),
// "ags-shots-2026-10-21.csv" (local date).
std::string export_file_name(ExportFormat format, std::time_t now);

// The layouts themselves; each renders every record given, excluded ones too.
std::string to_csv(const std::vector<ShotRecord>& records);
std::string to_garmin_csv(const std::vector<ShotRecord>& records);
std::string to_awesome_golf_csv(const std::vector<ShotRecord>& records);

// English club name of the exports, whatever the interface language: "Driver", "3 Wood",
// "4 Hybrid", "7 Iron", "Pitching Wedge" …; an unknown code unchanged; none or "" gives "".
std::string export_club_name(std::optional<std::string_view> code);

// The record's time in its own offset with a strftime pattern, so a shot shows the wall-clock
// time at which it was recorded; a time that does not read comes back unchanged.
std::string csv_time(std::string_view time, const char* pattern);

}  // namespace kestrin::history
