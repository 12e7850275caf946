/*
 * Renders shot records as CSV text in three column layouts and proposes a file name for each.
 * export_text drops the excluded records and hands the rest to one layout function, which writes
 * the heading and then calls its row function once per record. The row functions append through
 * Row, which places the commas, sends text cells through put_text and writes figures unquoted.
 * Cells meet their headings by position alone, so a row must fill or skip every column in heading
 * order.
 */
#include "core/history/csv.h"

#include "core/num/num.h"
#include "core/timetext/timetext.h"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <span>

namespace kestrin::history {

namespace {

// ---- Cells ------------------------------------------------------------------------------------

// Appends one text cell; quoted (RFC 4180) only when its text could otherwise split the row. A
// text that a spreadsheet would take for a formula (a club code or name from the simulator that
// starts with "=", "+", "-", "@", a tab or a carriage return) starts with "'", so it is shown
// as text and never run. Number cells never pass through here.
void put_text(std::string& out, std::string_view cell) {
    // Both tests look at the cell as given, before anything is added. For example, =A,"B" meets
    // both and comes out as "'=A,""B""".
    const bool formula = !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
    const bool quoted = cell.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted) out.push_back('"');
    // The apostrophe goes inside the quotes: a CSV reader removes the quotes first and must then
    // find it as the first character.
    if (formula) out.push_back('\'');
    for (char c : cell) {
        // Doubling needs no check of `quoted`, because a double quote in the cell is one of the
        // characters that set it.
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    if (quoted) out.push_back('"');
}

// A row of cells built left to right: each cell after the first is preceded by a comma.
class Row {
public:
    explicit Row(std::string& out) : out_(out) {}
    void text(std::string_view cell) {
        sep();
        put_text(out_, cell);
    }
    // Number texts never need quoting. A figure that is not finite is absent: an empty cell, as
    // a missing part gives.
    void number(std::string_view cell) {
        sep();
        // The comma is already written at this point, so an absent figure still takes up its
        // column.
        if (cell != ABSENT) out_ += cell;
    }
    void empty() { sep(); }
    // first_ is not set back, so each line needs a Row of its own; a reused one would start its
    // next line with a comma.
    void end() { out_.push_back('\n'); }

private:
    void sep() {
        if (!first_) out_.push_back(',');
        first_ = false;
    }
    std::string& out_;
    bool first_ = true;
};

// Names go out without put_text, which holds as long as the heading and unit constants contain no
// comma, quote or line break.
void header_line(std::string& out, std::span<const std::string_view> cells) {
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out.push_back(',');
        out += cells[i];
    }
    out.push_back('\n');
}

// Smash factor, when the record has club data with a club speed above 0.
std::optional<double> smash(const ShotRecord& r) {
    if (!r.club) return std::nullopt;
    return smash_factor(r.ball.Speed, r.club->Speed);
}

// ---- The program's own layout ------------------------------------------------------------------

constexpr std::string_view OWN_HEADER =
    "time,shot_number,club,delivered,ball_speed_mph,vla_deg,hla_deg,total_spin_rpm,spin_axis_deg,back_spin_rpm,"
    "side_spin_rpm,club_speed_mph,aoa_deg,path_deg,face_to_target_deg,face_to_path_deg,smash,backswing_s,"
    "downswing_s,tempo";

// Fills the 20 columns of OWN_HEADER in order. Where data is missing, the other branch must write
// the same number of empty cells: 5 for the club, 1 for the smash factor, 3 for the tempo.
// Otherwise later figures slide under the wrong headings.
void own_row(std::string& out, const ShotRecord& r) {
    Row row(out);
    row.text(r.time);
    row.number(fmt::format("{}", r.shot_number));
    row.text(r.club_code.value_or(std::string()));
    // These two fixed words can go through number() because they never need quoting.
    row.number(r.delivered ? "true" : "false");
    row.number(numtext::fixed(1, r.ball.Speed));
    row.number(num(1, r.ball.VLA));
    row.number(num(1, r.ball.HLA));
    row.number(numtext::fixed(0, r.ball.TotalSpin));
    row.number(num(1, r.ball.SpinAxis));
    row.number(num(0, r.ball.BackSpin));
    row.number(num(0, r.ball.SideSpin));
    if (r.club) {
        row.number(num(1, r.club->Speed));
        row.number(num(1, r.club->AngleOfAttack));
        row.number(num(1, r.club->Path));
        row.number(num(1, r.club->FaceToTarget));
        // Face relative to path is the difference of two angles to the target: a face of 1.5 and a
        // path of -2.0 give 3.5.
        row.number(num(1, r.club->FaceToTarget - r.club->Path));
    } else {
        for (int i = 0; i < 5; ++i) row.empty();
    }
    if (auto s = smash(r)) row.number(num(2, *s));
    else row.empty();
    if (r.tempo) {
        row.number(num(2, r.tempo->backswing));
        row.number(num(2, r.tempo->downswing));
        // Tempo is a ratio without a unit: 0.75 s back and 0.25 s down give 3.
        row.number(num(1, r.tempo->backswing / r.tempo->downswing));
    } else {
        for (int i = 0; i < 3; ++i) row.empty();
    }
    row.end();
}

// ---- Garmin-style driving range ------------------------------------------------------------------

constexpr std::array<std::string_view, 42> GARMIN_HEADER = {
    "Date", "Player", "Club Name", "Brand/Model", "Club Type", "Club Speed", "Attack Angle", "Club Path",
    "Club Face", "Face to Path", "Ball Speed", "Smash Factor", "Launch Angle", "Launch Direction", "Backspin",
    "Sidespin", "Spin Rate", "Spin Rate Type", "Spin Axis", "Apex Height", "Carry Distance",
    "Carry Deviation Angle", "Carry Deviation Distance", "Total Distance", "Total Deviation Angle",
    "Total Deviation Distance", "Target Total Distance", "Target Carry Distance", "Note", "Tag", "Air Density",
    "Temperature", "Air Pressure", "Relative Humidity", "Back Stroke Length", "Target Backswing Time",
    "Target Downswing Time", "Forward Stroke Length", "Backswing Time", "Downswing Time", "Target Tempo",
    "Swing Tempo"};

// Entry i is the unit of GARMIN_HEADER[i]. One entry too many does not compile, but one too few is
// filled up with an empty text at the end, so an omission would silently shift the units after it.
constexpr std::array<std::string_view, 42> GARMIN_UNITS = {
    "", "", "", "", "", "[mph]", "[deg]", "[deg]", "[deg]", "[deg]", "[mph]", "", "[deg]", "[deg]",
    "[rpm]", "[rpm]", "[rpm]", "", "[deg]", "[yds]", "[Yards]", "[deg]", "[Yards]", "[Yards]", "[deg]",
    "[Yards]", "[Yards]", "[Yards]", "", "", "[g/L]", "[deg F]", "[kPa]", "[%]", "[Inches]", "[sec]",
    "[sec]", "[Inches]", "[sec]", "[sec]", "", ""};

// Index of a column by its whole name ("Target Backswing Time" is not "Backswing Time").
constexpr size_t garmin_column(std::string_view name) {
    for (size_t i = 0; i < GARMIN_HEADER.size(); ++i)
        if (GARMIN_HEADER[i] == name) return i;
    // A throw cannot be part of a constant expression, so a misspelt name in the constants below
    // stops the build instead of failing at run time.
    throw "no such column";
}

// The three lookups give 38, 39 and 41. They follow the header if columns move, unlike the literal
// indices in garmin_row, which must then be changed by hand.
constexpr size_t G_BACKSWING = garmin_column("Backswing Time");
constexpr size_t G_DOWNSWING = garmin_column("Downswing Time");
constexpr size_t G_TEMPO = garmin_column("Swing Tempo");

// Swing times are written in milliseconds, whatever the unit line says.
std::string garmin_ms(double seconds) { return numtext::fixed(1, std::round(seconds * 1000.0)); }

// Cells are set by index, counted from 0, and written in one pass at the end. Indices that are
// never set, such as 1 to 3, 17 and 19 to 37, come out empty, so missing club or tempo data needs
// no branch of its own.
void garmin_row(std::string& out, const ShotRecord& r) {
    // Cells are numbers or short texts; only the date and club type can come from outside.
    std::array<std::string, 42> cells{};
    // Marks the cells that go through put_text. Figures must not: a negative one such as -3.2
    // starts with "-" and would get an apostrophe, turning the number into text.
    std::array<bool, 42> is_text{};
    // The dash in %-m and %-d drops the leading zero, so 7 March 2026 starts with 3/7/26.
    cells[0] = csv_time(r.time, "%-m/%-d/%y %H:%M:%S"), is_text[0] = true;
    cells[4] = export_club_name(r.club_code), is_text[4] = true;
    if (r.club) {
        cells[5] = numtext::plain(r.club->Speed);
        cells[6] = numtext::plain(r.club->AngleOfAttack);
        cells[7] = numtext::plain(r.club->Path);
        cells[8] = numtext::plain(r.club->FaceToTarget);
        // Subtraction can leave a binary residue, as 3.3 - 1.1 gives 2.1999999999999997 in double
        // arithmetic, so the difference is rounded before it becomes text.
        cells[9] = numtext::plain(numtext::round2(r.club->FaceToTarget - r.club->Path));
    }
    cells[10] = numtext::plain(r.ball.Speed);
    if (auto s = smash(r)) cells[11] = numtext::plain(numtext::round2(*s));
    cells[12] = numtext::plain(r.ball.VLA);
    cells[13] = numtext::plain(r.ball.HLA);
    cells[14] = numtext::plain(r.ball.BackSpin);
    // The sign is turned here and for the spin axis in cells[18]. Both must change together, or
    // the two columns would disagree about the side to which the ball curves. own_row writes both
    // with their recorded sign.
    cells[15] = numtext::plain(-r.ball.SideSpin);
    cells[16] = numtext::plain(r.ball.TotalSpin);
    cells[18] = numtext::plain(-r.ball.SpinAxis);
    if (r.tempo) {
        // 0.7504 s becomes 750.4 ms, is rounded to 750 and is written with one decimal that
        // carries no further precision.
        cells[G_BACKSWING] = garmin_ms(r.tempo->backswing);
        cells[G_DOWNSWING] = garmin_ms(r.tempo->downswing);
        cells[G_TEMPO] = numtext::fixed(1, r.tempo->backswing / r.tempo->downswing);
    }
    Row row(out);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (is_text[i]) row.text(cells[i]);
        else row.number(cells[i]);
    }
    row.end();
}

// ---- Awesome Golf ---------------------------------------------------------------------------------

constexpr std::array<std::string_view, 31> AWESOME_HEADER = {
    "Date", "Club Type", "Club Description", "Altitude", "Club Speed", "Ball Speed", "Carry Distance",
    "Total Distance", "Roll Distance", "Smash", "Vertical Launch", "Peak Height", "Descent Angle",
    "Horizontal Launch", "Carry Lateral Distance", "Total Lateral Distance", "Carry Curve Distance",
    "Total Curve Distance", "Attack Angle", "Dynamic Loft", "Spin Loft", "Spin Rate", "Spin Axis",
    "Spin Reading", "Low Point", "Club Path", "Face Path", "Face Target", "Swing Plane Tilt",
    "Swing Plane Rotation", "Shot Classification"};

// Runs parallel to AWESOME_HEADER, entry by entry; a ratio such as the smash factor has an empty
// unit.
constexpr std::array<std::string_view, 31> AWESOME_UNITS = {
    "", "", "", "[ft]", "[mph]", "[mph]", "[yd]", "[yd]", "[yd]", "", "[deg]", "[ft]", "[deg]", "[deg]", "[yd]",
    "[yd]", "[yd]", "[yd]", "[deg]", "[deg]", "[deg]", "[rpm]", "[deg]", "", "[in]", "[deg]", "[deg]", "[deg]",
    "[deg]", "[deg]", ""};

// Writes strictly from left to right, so each column without data needs its own empty() call. The
// column numbers beside the calls count from 1, whereas the indices in garmin_row count from 0.
void awesome_row(std::string& out, const ShotRecord& r) {
    Row row(out);
    auto club = [&](double v) {
        if (r.club) row.number(num(2, v));
        else row.empty();
    };
    // The default only makes the member reads below valid when there is no club. The lambda tests
    // r.club itself, so the default's figures never reach the row.
    const GsClub c = r.club.value_or(GsClub{});
    row.text(csv_time(r.time, "%Y-%m-%d %H:%M:%S"));  // 1 Date
    row.text(export_club_name(r.club_code));          // 2 Club Type
    row.empty();                                      // 3 Club Description
    row.empty();                                      // 4 Altitude
    club(c.Speed);                                    // 5 Club Speed
    row.number(num(2, r.ball.Speed));                 // 6 Ball Speed
    for (int i = 7; i <= 9; ++i) row.empty();         // 7-9 distances
    if (auto s = smash(r)) row.number(num(2, *s));    // 10 Smash
    else row.empty();
    row.number(num(2, r.ball.VLA));                   // 11 Vertical Launch
    row.empty();                                      // 12 Peak Height
    row.empty();                                      // 13 Descent Angle
    row.number(num(2, r.ball.HLA));                   // 14 Horizontal Launch
    for (int i = 15; i <= 18; ++i) row.empty();       // 15-18 lateral and curve distances
    club(c.AngleOfAttack);                            // 19 Attack Angle
    row.empty();                                      // 20 Dynamic Loft
    row.empty();                                      // 21 Spin Loft
    row.number(numtext::fixed(0, r.ball.TotalSpin));  // 22 Spin Rate
    row.number(num(2, r.ball.SpinAxis));              // 23 Spin Axis
    row.empty();                                      // 24 Spin Reading
    row.empty();                                      // 25 Low Point
    club(c.Path);                                     // 26 Club Path
    club(c.FaceToTarget - c.Path);                    // 27 Face Path
    club(c.FaceToTarget);                             // 28 Face Target
    for (int i = 29; i <= 31; ++i) row.empty();       // 29-31
    row.end();
}

}  // namespace

// ---- Public ---------------------------------------------------------------------------------------

std::string export_club_name(std::optional<std::string_view> code) {
    if (!code || code->empty()) return {};
    std::string_view c = *code;
    // Whole two-letter codes are tested before the first letter is looked at. A two-character code
    // that is not listed, such as W3, goes on to the next test.
    if (c.size() == 2) {
        if (c == "DR") return "Driver";
        if (c == "PW") return "Pitching Wedge";
        if (c == "GW") return "Gap Wedge";
        if (c == "SW") return "Sand Wedge";
        if (c == "LW") return "Lob Wedge";
        if (c == "PT") return "Putter";
    }
    // The letter needs something after it: W3 gives "3 Wood" and I10 gives "10 Iron", while a lone
    // W is returned as it is.
    if (c.size() >= 2) {
        std::string_view rest = c.substr(1);
        if (c[0] == 'W') return fmt::format("{} Wood", rest);
        if (c[0] == 'H') return fmt::format("{} Hybrid", rest);
        if (c[0] == 'I') return fmt::format("{} Iron", rest);
    }
    return std::string(c);
}

std::string csv_time(std::string_view time, const char* pattern) {
    auto t = timetext::parse_rfc3339(time);
    // The unread text goes into the export as it came, which is why the row functions write times
    // as text cells and not as numbers.
    if (!t) return std::string(time);
    return timetext::format_in_offset(*t, pattern);
}

std::string to_csv(const std::vector<ShotRecord>& records) {
    std::string out;
    // 128 bytes a row is an estimate that saves reallocations; longer rows just make the string
    // grow.
    out.reserve(OWN_HEADER.size() + 1 + records.size() * 128);
    out += OWN_HEADER;
    out.push_back('\n');
    for (const auto& r : records) own_row(out, r);
    return out;
}

std::string to_garmin_csv(const std::vector<ShotRecord>& records) {
    // EF BB BF is the UTF-8 byte-order mark, by which spreadsheet programs recognise the encoding.
    // It must come before the first heading, and this layout is the only one here that writes it.
    std::string out = "\xEF\xBB\xBF";
    out.reserve(1024 + records.size() * 160);
    header_line(out, GARMIN_HEADER);
    header_line(out, GARMIN_UNITS);
    for (const auto& r : records) garmin_row(out, r);
    return out;
}

std::string to_awesome_golf_csv(const std::vector<ShotRecord>& records) {
    std::string out;
    out.reserve(1024 + records.size() * 128);
    header_line(out, AWESOME_HEADER);
    // Names and units take a line each, so the first shot is on the third line.
    header_line(out, AWESOME_UNITS);
    for (const auto& r : records) awesome_row(out, r);
    return out;
}

bool exported(const ShotRecord& record) { return !record.excluded; }

// Filters before choosing a layout, because the layout functions render whatever they are given.
// The kept records are copies in their original order, and the caller's list stays as it was. With
// no record left, the result is the heading alone.
std::string export_text(ExportFormat format, const std::vector<ShotRecord>& records) {
    std::vector<ShotRecord> kept;
    kept.reserve(records.size());
    for (const auto& r : records)
        if (exported(r)) kept.push_back(r);
    switch (format) {
        case ExportFormat::GarminGolf: return to_garmin_csv(kept);
        case ExportFormat::AwesomeGolf: return to_awesome_golf_csv(kept);
        // Leaves the switch for the program's own layout below. Without a default label, a
        // compiler that checks enum switches can point out a format that was added but not handled
        // here.
        case ExportFormat::KestrinConnect: break;
    }
    return to_csv(kept);
}

std::string export_file_name(ExportFormat format, std::time_t now) {
    switch (format) {
        case ExportFormat::GarminGolf:
            // The +0000 is fixed text stating the UTC offset, so it is true only together with
            // format_utc; a local time here would be labelled wrongly.
            return fmt::format("DrivingRange-{}_+0000.csv", timetext::format_utc(now, "%Y-%m-%d_%H-%M-%S"));
        case ExportFormat::AwesomeGolf:
            // Only the local date goes in, so two exports on the same day are offered the same
            // name.
            return fmt::format("ags-shots-{}.csv", timetext::format_local(now, "%Y-%m-%d"));
        case ExportFormat::KestrinConnect: break;
    }
    return fmt::format("kestrin-connect-shots-{}.csv", timetext::format_local(now, "%Y-%m-%d"));
}

}  // namespace kestrin::history
