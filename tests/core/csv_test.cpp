/*
 * Checks the text of the three shot exports, their club names and their file names. Two sample
 * records, one full and one with ball data only, pass through the layouts and are compared with
 * whole golden texts; later tests change one field and look at single cells by index. Rows are cut
 * up by two plain splitters that know nothing of quoting, so tests with quoted cells compare text
 * instead or allow for the extra split. Tests that depend on the process's time zone set it
 * through a guard that puts the old one back.
 */
#include "core/history/csv.h"

#include <gtest/gtest.h>

#include "support/absurd.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace kestrin;
using history::ShotRecord;

namespace {

// Every value the exports can show.
ShotRecord full_record() {
    // The values are picked so that rounding shows: Path 0.004 becomes 0.0, 0.004 or 0.00
    // depending on the layout, and a backswing of 0.8125 s falls exactly between two milliseconds.
    ShotRecord r;
    r.time = "2026-10-21T14:03:07+02:00";
    r.shot_number = 17;
    r.club_code = "I7";
    r.delivered = true;
    r.ball = GsBall{.Speed = 120.0, .SpinAxis = -2.5, .TotalSpin = 6500.4, .BackSpin = 6480.2, .SideSpin = -350.0,
                    .HLA = 1.24, .VLA = 18.7};
    r.club = GsClub{.Speed = 85.2, .SpeedAtImpact = 85.0, .AngleOfAttack = -3.1, .FaceToTarget = 1.23, .Path = 0.004};
    r.tempo = Tempo{.backswing = 0.8125, .downswing = 0.3};
    return r;
}

// Ball data only, no club code, and values near zero on both sides.
ShotRecord bare_record() {
    // club, tempo and club_code stay unset, so their cells must come out empty. The small
    // negatives show whether a value that rounds to zero loses its minus sign: HLA -0.04 is "0.0"
    // with one decimal but "-0.04" with two.
    ShotRecord r;
    r.time = "2026-01-05T08:00:00-05:00";
    r.shot_number = 3;
    r.ball = GsBall{.Speed = 95.3, .SpinAxis = -0.0, .TotalSpin = 3000, .BackSpin = 2990.6, .SideSpin = -0.2,
                    .HLA = -0.04, .VLA = 12.0};
    return r;
}

// One header line with the units in the column names, 20 columns, and no byte order mark.
const std::string OWN_HEADER =
    "time,shot_number,club,delivered,ball_speed_mph,vla_deg,hla_deg,total_spin_rpm,spin_axis_deg,back_spin_rpm,"
    "side_spin_rpm,club_speed_mph,aoa_deg,path_deg,face_to_target_deg,face_to_path_deg,smash,backswing_s,"
    "downswing_s,tempo\n";

// A byte order mark, then a line of names and a line of units, each 42 cells wide. Columns without
// a unit still need their comma in the second line.
const std::string GARMIN_HEADERS =
    "\xEF\xBB\xBF"
    "Date,Player,Club Name,Brand/Model,Club Type,Club Speed,Attack Angle,Club Path,Club Face,Face to Path,"
    "Ball Speed,Smash Factor,Launch Angle,Launch Direction,Backspin,Sidespin,Spin Rate,Spin Rate Type,Spin Axis,"
    "Apex Height,Carry Distance,Carry Deviation Angle,Carry Deviation Distance,Total Distance,"
    "Total Deviation Angle,Total Deviation Distance,Target Total Distance,Target Carry Distance,Note,Tag,"
    "Air Density,Temperature,Air Pressure,Relative Humidity,Back Stroke Length,Target Backswing Time,"
    "Target Downswing Time,Forward Stroke Length,Backswing Time,Downswing Time,Target Tempo,Swing Tempo\n"
    ",,,,,[mph],[deg],[deg],[deg],[deg],[mph],,[deg],[deg],[rpm],[rpm],[rpm],,[deg],[yds],[Yards],[deg],[Yards],"
    "[Yards],[deg],[Yards],[Yards],[Yards],,,[g/L],[deg F],[kPa],[%],[Inches],[sec],[sec],[Inches],[sec],[sec],,\n";

// Names and units again take two lines, here 31 cells wide and without a byte order mark.
const std::string AWESOME_HEADERS =
    "Date,Club Type,Club Description,Altitude,Club Speed,Ball Speed,Carry Distance,Total Distance,Roll Distance,"
    "Smash,Vertical Launch,Peak Height,Descent Angle,Horizontal Launch,Carry Lateral Distance,"
    "Total Lateral Distance,Carry Curve Distance,Total Curve Distance,Attack Angle,Dynamic Loft,Spin Loft,"
    "Spin Rate,Spin Axis,Spin Reading,Low Point,Club Path,Face Path,Face Target,Swing Plane Tilt,"
    "Swing Plane Rotation,Shot Classification\n"
    ",,,[ft],[mph],[mph],[yd],[yd],[yd],,[deg],[ft],[deg],[deg],[yd],[yd],[yd],[yd],[deg],[deg],[deg],[rpm],[deg],,"
    "[in],[deg],[deg],[deg],[deg],[deg],\n";

// Splits a text into its lines (without their line feeds).
std::vector<std::string> lines_of(const std::string& text) {
    // Expects the last line to end in a line feed too, as the exports' lines do. An empty text
    // gives no lines, and a line feed inside a quoted cell splits like any other.
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Splits at each comma, quoted or not. An empty cell after a trailing comma is kept, so the result
// has one cell more than the line has commas, and an empty line gives one empty cell. The width
// checks rely on this.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// Sets the process's time zone for one test and restores it afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ value; the destructor does the same after
        // restoring.
        tzset();
    }
    ~ZoneGuard() {
        // A variable that was not set before is removed again, since an empty TZ is not the same
        // as none.
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

}  // namespace

// ---- Golden texts ---------------------------------------------------------------------------------

TEST(CsvExport, OwnLayoutGoldenText) {
    // Three cells are derived: smash is 120 / 85.2 = 1.408, shown as 1.41; face to path is 1.23 -
    // 0.004 = 1.226, shown as 1.2; tempo is 0.8125 / 0.3 = 2.708, shown as 2.7. Spins are rounded
    // to whole numbers, so 2990.6 becomes 2991.
    EXPECT_EQ(history::to_csv({full_record(), bare_record()}),
              OWN_HEADER +
                  "2026-10-21T14:03:07+02:00,17,I7,true,120.0,18.7,1.2,6500,-2.5,6480,-350,85.2,-3.1,0.0,1.2,1.2,1.41,"
                  "0.81,0.30,2.7\n"
                  "2026-01-05T08:00:00-05:00,3,,false,95.3,12.0,0.0,3000,0.0,2991,0,,,,,,,,,\n");
}

TEST(CsvExport, GarminLayoutGoldenText) {
    // Side spin and spin axis change sign in this layout: -350 becomes 350 and -2.5 becomes 2.5,
    // while -0.0 becomes a plain 0. Measured figures carry no padding zeros (120, not 120.0), and
    // the month and day are not padded either, as in 1/5/26.
    EXPECT_EQ(history::to_garmin_csv({full_record(), bare_record()}),
              GARMIN_HEADERS +
                  "10/21/26 14:03:07,,,,7 Iron,85.2,-3.1,0.004,1.23,1.23,120,1.41,18.7,1.24,6480.2,350,6500.4,,2.5,"
                  ",,,,,,,,,,,,,,,,,,,813.0,300.0,,2.7\n"
                  "1/5/26 08:00:00,,,,,,,,,,95.3,,12,-0.04,2990.6,0.2,3000,,0,,,,,,,,,,,,,,,,,,,,,,,\n");
}

TEST(CsvExport, AwesomeGolfLayoutGoldenText) {
    // Here the spin axis keeps its sign, and figures have two decimals except the spin rate, which
    // is whole. Path 0.004 therefore shows as 0.00.
    EXPECT_EQ(history::to_awesome_golf_csv({full_record(), bare_record()}),
              AWESOME_HEADERS +
                  "2026-10-21 14:03:07,7 Iron,,,85.20,120.00,,,,1.41,18.70,,,1.24,,,,,-3.10,,,6500,-2.50,,,0.00,1.23,"
                  "1.23,,,\n"
                  "2026-01-05 08:00:00,,,,,95.30,,,,,12.00,,,-0.04,,,,,,,,3000,0.00,,,,,,,,\n");
}

namespace {

// Each layout: its header lines and the cells of every row.
struct Layout { history::ExportFormat format; size_t header_lines; size_t cells; };
// The counts are written out by hand rather than taken from the header texts, so a column added to
// a layout must be added here as well.
constexpr Layout LAYOUTS[] = {
    {history::ExportFormat::KestrinConnect, 1, 20},
    {history::ExportFormat::GarminGolf, 2, 42},
    {history::ExportFormat::AwesomeGolf, 2, 31},
};

}  // namespace

// The bare record matters most here: its missing club and tempo must still leave their commas, or
// later values would slide into the wrong columns. The units line is counted too.
TEST(CsvExport, EveryRowHasAsManyCellsAsItsHeader) {
    for (const Layout& c : LAYOUTS) {
        auto lines = lines_of(history::export_text(c.format, {full_record(), bare_record()}));
        ASSERT_EQ(lines.size(), c.header_lines + 2);
        for (const auto& line : lines) EXPECT_EQ(cells_of(line).size(), c.cells) << line;
    }
}

// A figure that is not finite is absent, an empty cell as a missing part gives, in every layout:
// no "inf" or "NaN" in any cell, and every row as wide as its header.
TEST(CsvExport, FiguresThatAreNotFiniteAreEmptyCells) {
    for (const test_support::Absurd& c : test_support::ABSURD) {
        ShotRecord r = full_record();
        // Each entry changes a fresh full record, so one case can't affect the next.
        c.make(r);
        for (const Layout& l : LAYOUTS) {
            SCOPED_TRACE(::testing::Message() << c.what << ", layout " << static_cast<int>(l.format));
            const std::string text = history::export_text(l.format, {r});
            EXPECT_EQ(test_support::not_a_number_words(text), std::vector<std::string>{}) << text;
            const auto lines = lines_of(text);
            ASSERT_EQ(lines.size(), l.header_lines + 1);
            EXPECT_EQ(cells_of(lines.back()).size(), l.cells) << lines.back();
        }
    }
    // Which cells: the ball speed, and a tempo without downswing (its ratio), in each layout.
    ShotRecord r = full_record();
    // Smash is derived from the ball speed, so one infinite figure has to empty two cells.
    r.ball.Speed = test_support::INF;
    // Zero is itself a finite downswing and stays visible as "0.00"; only the ratio that divides
    // by it is empty.
    r.tempo->downswing = 0;
    const auto own = cells_of(lines_of(history::to_csv({r})).back());
    // Cell indexes count from zero in header order, so they shift if a column is inserted before
    // them.
    EXPECT_EQ(own[4], "");   // ball_speed_mph
    EXPECT_EQ(own[16], "");  // smash
    EXPECT_EQ(own[18], "0.00");
    EXPECT_EQ(own[19], "");  // tempo
    const auto garmin = cells_of(lines_of(history::to_garmin_csv({r})).back());
    EXPECT_EQ(garmin[10], "");  // Ball Speed
    EXPECT_EQ(garmin[39], "0.0");
    EXPECT_EQ(garmin[41], "");  // Swing Tempo
    const auto awesome = cells_of(lines_of(history::to_awesome_golf_csv({r})).back());
    EXPECT_EQ(awesome[5], "");  // Ball Speed
    EXPECT_EQ(awesome[9], "");  // Smash
}

// ---- Export selection -------------------------------------------------------------------------------

TEST(CsvExport, ExcludedShotsAreLeftOutAndOrderKept) {
    auto a = full_record();
    auto b = bare_record();
    // Apart from its number this equals a, so only the excluded flag can be the reason it is
    // dropped.
    auto skipped = full_record();
    skipped.shot_number = 99;
    skipped.excluded = true;
    EXPECT_EQ(history::export_text(history::ExportFormat::KestrinConnect, {b, skipped, a}), history::to_csv({b, a}));
    EXPECT_EQ(history::export_text(history::ExportFormat::GarminGolf, {b, skipped, a}), history::to_garmin_csv({b, a}));
    EXPECT_EQ(history::export_text(history::ExportFormat::AwesomeGolf, {b, skipped, a}),
              history::to_awesome_golf_csv({b, a}));
}

// With no shot left to show, the result is still the complete header, not an empty text.
TEST(CsvExport, OnlyExcludedShotsGiveHeadersOnly) {
    auto r = full_record();
    r.excluded = true;
    EXPECT_EQ(history::export_text(history::ExportFormat::KestrinConnect, {r}), OWN_HEADER);
    EXPECT_EQ(history::export_text(history::ExportFormat::GarminGolf, {r}), GARMIN_HEADERS);
    EXPECT_EQ(history::export_text(history::ExportFormat::AwesomeGolf, {r}), AWESOME_HEADERS);
}

// ---- Cell rules -------------------------------------------------------------------------------------

TEST(CsvExport, ZeroClubSpeedFillsClubCellsButLeavesSmashEmpty) {
    auto r = full_record();
    // Zero is a reading and is shown, but it can't serve as the divisor for smash (120 / 0). The
    // other club figures must not disappear along with the ratio.
    r.club->Speed = 0;
    // The first row follows the header lines: index 1 in the own layout, index 2 in the two
    // layouts with a units line.
    auto own = cells_of(lines_of(history::to_csv({r}))[1]);
    EXPECT_EQ(own[11], "0.0");
    EXPECT_EQ(own[12], "-3.1");
    EXPECT_EQ(own[16], "");
    auto garmin = cells_of(lines_of(history::to_garmin_csv({r}))[2]);
    EXPECT_EQ(garmin[5], "0");
    EXPECT_EQ(garmin[11], "");
    auto awesome = cells_of(lines_of(history::to_awesome_golf_csv({r}))[2]);
    EXPECT_EQ(awesome[4], "0.00");
    EXPECT_EQ(awesome[9], "");
}

TEST(CsvExport, GarminSwingTimesAreMillisecondsRoundedAwayFromZero) {
    struct Case { double back, down; const char *back_ms, *down_ms, *tempo; };
    // 0.8125 s is 812.5 ms and must give 813.0; rounding halves to even would give 812. The tempo
    // is the ratio of the two times: 0.85 / 0.25 = 3.4.
    const Case cases[] = {
        {0.8125, 0.3, "813.0", "300.0", "2.7"},
        {0.85, 0.25, "850.0", "250.0", "3.4"},
        {1.2, 0.4, "1200.0", "400.0", "3.0"},
    };
    for (const auto& c : cases) {
        auto r = bare_record();
        r.tempo = Tempo{c.back, c.down};
        auto cells = cells_of(lines_of(history::to_garmin_csv({r}))[2]);
        EXPECT_EQ(cells[38], c.back_ms) << c.back;
        EXPECT_EQ(cells[39], c.down_ms) << c.down;
        // Column 40 is the target tempo, which stays empty; the measured one belongs in column 41.
        EXPECT_EQ(cells[40], "");
        EXPECT_EQ(cells[41], c.tempo);
    }
}

TEST(CsvExport, GarminBeginsWithByteOrderMarkAndUnitsLineStartsWithFiveCommas) {
    auto text = history::to_garmin_csv({});
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // The first five columns, Date to Club Type, have no unit, so [mph] stands under Club Speed.
    EXPECT_EQ(lines_of(text)[1].substr(0, 10), ",,,,,[mph]");
    EXPECT_EQ(history::to_csv({}).substr(0, 4), "time");
    EXPECT_EQ(history::to_awesome_golf_csv({}).substr(0, 4), "Date");
}

// Export names put a space where club::name puts a hyphen: "3 Wood" against "3-Wood". A missing
// code and an empty one both give an empty name, and a code that fits no pattern is passed through
// as it is.
TEST(CsvExport, ClubNamesInEnglish) {
    struct Case { std::optional<std::string_view> code; const char* name; };
    const Case cases[] = {
        {std::nullopt, ""}, {"", ""}, {"DR", "Driver"}, {"PW", "Pitching Wedge"}, {"GW", "Gap Wedge"},
        {"SW", "Sand Wedge"}, {"LW", "Lob Wedge"}, {"PT", "Putter"}, {"W3", "3 Wood"}, {"H4", "4 Hybrid"},
        {"I7", "7 Iron"}, {"I10", "10 Iron"}, {"W", "W"}, {"H", "H"}, {"I", "I"}, {"AW", "AW"}, {"DRV", "DRV"},
        {"PTX", "PTX"}, {"dr", "dr"},
    };
    for (const auto& c : cases) EXPECT_EQ(history::export_club_name(c.code), c.name) << c.code.value_or("<none>");
}

TEST(CsvExport, ShotTimeShownInItsOwnOffsetWhateverTheZone) {
    // The stored time is 14:03:07 at +02:00. Converted to this zone it would read 05:03:07, so the
    // expected cells prove that the clock time is taken from the record.
    ZoneGuard zone("America/Los_Angeles");
    auto r = full_record();
    EXPECT_EQ(cells_of(lines_of(history::to_garmin_csv({r}))[2])[0], "10/21/26 14:03:07");
    EXPECT_EQ(cells_of(lines_of(history::to_awesome_golf_csv({r}))[2])[0], "2026-10-21 14:03:07");
}

// A time that can't be parsed is neither dropped nor replaced, so the row keeps its text in the
// first column.
TEST(CsvExport, UnreadableTimeShownAsStored) {
    auto r = bare_record();
    r.time = "yesterday 5pm";
    EXPECT_EQ(cells_of(lines_of(history::to_garmin_csv({r}))[2])[0], "yesterday 5pm");
    EXPECT_EQ(cells_of(lines_of(history::to_awesome_golf_csv({r}))[2])[0], "yesterday 5pm");
    EXPECT_EQ(cells_of(lines_of(history::to_csv({r}))[1])[0], "yesterday 5pm");
}

// A club code from the simulator may hold anything; it must stay in its own column.
TEST(CsvExport, TextCellsWithSeparatorsAreQuoted) {
    struct Case { const char* code; const char* own_cell; };
    // A comma, a quote, a line feed or a carriage return each force quotes around the cell, and a
    // quote inside is doubled: 7" becomes "7""". Text without them stays bare.
    const Case cases[] = {
        {"I,7", "\"I,7\""},
        {"7\"", "\"7\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"a\rb", "\"a\rb\""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        auto r = bare_record();
        r.club_code = c.code;
        auto text = history::to_csv({r});
        // The whole text is compared because both splitters would cut inside these quoted cells.
        // The nine empty cells at the end are the club and tempo columns.
        std::string want_row = "2026-01-05T08:00:00-05:00,3," + std::string(c.own_cell) +
                               ",false,95.3,12.0,0.0,3000,0.0,2991,0,,,,,,,,,\n";
        EXPECT_EQ(text, OWN_HEADER + want_row) << c.code;
    }
    auto r = bare_record();
    r.club_code = "X,1";
    auto garmin = lines_of(history::to_garmin_csv({r}))[2];
    EXPECT_TRUE(garmin.starts_with("1/5/26 08:00:00,,,,\"X,1\",,")) << garmin;
    EXPECT_EQ(cells_of(garmin).size(), 43u);  // the naive split sees the quoted comma
    auto awesome = lines_of(history::to_awesome_golf_csv({r}))[2];
    EXPECT_TRUE(awesome.starts_with("2026-01-05 08:00:00,\"X,1\",,,")) << awesome;
}

// A club code or a time text from outside that a spreadsheet would run as a formula is shown as
// text: one "'" before it, in every layout. Numbers, negative ones included, stay as they are.
TEST(CsvExport, TextCellsThatLookLikeFormulasStartWithAQuote) {
    struct Case { const char* code; const char* cell; const char* club_type; };
    // The "'" goes inside the quotes when a cell needs both. The last case shows that the finished
    // cell text decides, not the code: "I-7" is harmless as a code but turns into "-7 Iron" as a
    // club type, which starts with a minus and gets the mark.
    const Case cases[] = {
        {"=1+2", "'=1+2", "'=1+2"},
        {"+A1", "'+A1", "'+A1"},
        {"-2+3", "'-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
        {"\tI7", "'\tI7", "'\tI7"},
        {"\rI7", "\"'\rI7\"", "\"'\rI7\""},  // quoted for its carriage return too
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"I7", "I7", "7 Iron"},
        {"I-7", "I-7", "'-7 Iron"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto r = bare_record();
        // Negative figures put a leading minus into number cells, which must stay without the "'".
        // The Garmin row shows this axis as 3.2 because of its changed sign.
        r.ball.SpinAxis = -3.2;
        r.ball.HLA = -1.2;
        r.club_code = c.code;
        EXPECT_EQ(history::to_csv({r}), OWN_HEADER + "2026-01-05T08:00:00-05:00,3," + c.cell +
                                             ",false,95.3,12.0,-1.2,3000,-3.2,2991,0,,,,,,,,,\n");
        const std::string garmin = lines_of(history::to_garmin_csv({r}))[2];
        EXPECT_TRUE(garmin.starts_with(std::string("1/5/26 08:00:00,,,,") + c.club_type + ",,,,,,95.3,,12,-1.2,2990.6,0.2,3000,,3.2,"))
            << garmin;
        const std::string awesome = lines_of(history::to_awesome_golf_csv({r}))[2];
        EXPECT_TRUE(awesome.starts_with(std::string("2026-01-05 08:00:00,") + c.club_type + ",,,,95.30,,,,,12.00,,,-1.20,"))
            << awesome;
    }
    auto r = bare_record();
    // Not a readable time, so it is shown as stored and then gets the mark. It holds no comma,
    // which lets the plain split find it in cell 0.
    r.time = "=cmd|'/c calc'!A1";
    EXPECT_EQ(cells_of(lines_of(history::to_csv({r}))[1])[0], "'=cmd|'/c calc'!A1");
    EXPECT_EQ(cells_of(lines_of(history::to_garmin_csv({r}))[2])[0], "'=cmd|'/c calc'!A1");
    EXPECT_EQ(cells_of(lines_of(history::to_awesome_golf_csv({r}))[2])[0], "'=cmd|'/c calc'!A1");
}

// ---- File names -------------------------------------------------------------------------------------

TEST(CsvExport, FileNamesUseLocalDateOrUtcDateAndTime) {
    struct Case { const char* tz; std::time_t now; const char *own, *garmin, *awesome; };
    // The own and Awesome Golf names carry the local date, the Garmin name the UTC date and time.
    // In these TZ strings the sign is reversed: "JST-9" is nine hours ahead of UTC, so 00:30 on
    // the 22nd is 15:30 on the 21st in the Garmin name.
    const Case cases[] = {
        // 14:03:07 local in a zone two hours ahead of UTC.
        {"CEST-2", 1792584187, "kestrin-connect-shots-2026-10-21.csv", "DrivingRange-2026-10-21_12-03-07_+0000.csv",
         "ags-shots-2026-10-21.csv"},
        // 23:30 local, two hours ahead: UTC is still the same day.
        {"CEST-2", 1792618200, "kestrin-connect-shots-2026-10-21.csv", "DrivingRange-2026-10-21_21-30-00_+0000.csv",
         "ags-shots-2026-10-21.csv"},
        // 00:30 local on 1 January 2027 in a zone five hours behind UTC.
        {"EST5", 1798781400, "kestrin-connect-shots-2027-01-01.csv", "DrivingRange-2027-01-01_05-30-00_+0000.csv",
         "ags-shots-2027-01-01.csv"},
        // 00:30 local in a zone ahead of UTC: UTC is still the day before.
        {"JST-9", 1792596600, "kestrin-connect-shots-2026-10-22.csv", "DrivingRange-2026-10-21_15-30-00_+0000.csv",
         "ags-shots-2026-10-22.csv"},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so the earlier zone is back before the next case sets
        // its own.
        ZoneGuard zone(c.tz);
        EXPECT_EQ(history::export_file_name(history::ExportFormat::KestrinConnect, c.now), c.own) << c.tz;
        EXPECT_EQ(history::export_file_name(history::ExportFormat::GarminGolf, c.now), c.garmin) << c.tz;
        EXPECT_EQ(history::export_file_name(history::ExportFormat::AwesomeGolf, c.now), c.awesome) << c.tz;
    }
}
