#pragma once
// Figures no device or simulator should give, as a hand-edited history (or the program's own
// writing of +inf, "1e999") can hold them: one table of cases, each changing a plain shot, that
// the views, the exports and the training tiles are drawn through.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/history/record.h"
#include "imgui.h"
#include "support/drawn_text.h"

namespace kestrin::test_support {

struct Absurd {
    const char* what;
    void (*make)(history::ShotRecord&);
};
inline void PrintTo(const Absurd& a, std::ostream* out) { *out << a.what; }

inline constexpr double INF = std::numeric_limits<double>::infinity();
inline constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// The cases; "nothing odd" first, as the measure of a plain shot.
inline const Absurd ABSURD[] = {
    {"nothing odd", [](history::ShotRecord&) {}},
    {"ball speed +inf", [](history::ShotRecord& r) { r.ball.Speed = INF; }},
    {"ball speed -inf", [](history::ShotRecord& r) { r.ball.Speed = -INF; }},
    {"ball speed NaN", [](history::ShotRecord& r) { r.ball.Speed = NOT_A_NUMBER; }},
    {"ball speed 1e12", [](history::ShotRecord& r) { r.ball.Speed = 1e12; }},
    {"ball speed -1e20", [](history::ShotRecord& r) { r.ball.Speed = -1e20; }},
    {"every ball figure 1e300", [](history::ShotRecord& r) { r.ball = GsBall{1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300}; }},
    {"launch and spin +inf",
     [](history::ShotRecord& r) { r.ball.VLA = r.ball.HLA = r.ball.SpinAxis = r.ball.TotalSpin = r.ball.SideSpin = INF; }},
    {"club figures +inf", [](history::ShotRecord& r) { r.club = GsClub{INF, INF, -INF, INF, -INF}; }},
    {"club speed 0", [](history::ShotRecord& r) { r.club = GsClub{0, 0, -3, 1, 2}; }},
    {"zero downswing", [](history::ShotRecord& r) { r.tempo = Tempo{0.9, 0}; }},
    {"no swing at all", [](history::ShotRecord& r) { r.tempo = Tempo{0, 0}; }},
    {"simulator carry 1e300", [](history::ShotRecord& r) { r.gspro = GsproResult{1e300, 1e300, 1e300, 1e300, 1e300, 1e300}; }},
    {"simulator carry 1e5", [](history::ShotRecord& r) { r.gspro = GsproResult{1e5, 1e5, 3, 30, 45, {}}; }},
    {"simulator carry 1e6", [](history::ShotRecord& r) { r.gspro = GsproResult{1e6, 1e6, -1e6, 1e6, 45, {}}; }},
    {"simulator carry 1e8", [](history::ShotRecord& r) { r.gspro = GsproResult{1e8, 1e8, 3, 30, 45, {}}; }},
    {"simulator carry +inf", [](history::ShotRecord& r) { r.gspro = GsproResult{INF, INF, -INF, INF, INF, INF}; }},
};

// A test name of a case: letters and digits, "+" and "-" said in words.
inline std::string absurd_name(const Absurd& a) {
    std::string name;
    for (const char* c = a.what; *c; ++c) {
        if (*c == '+') name += "plus_";
        else if (*c == '-') name += "minus_";
        else name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

// The words of a text that say a number is not one: "nan" or "inf" as a whole run of letters, in
// any case ("inf–NaN" holds two, "Info" none).
inline std::vector<std::string> not_a_number_words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    const auto flush = [&] {
        std::string lower;
        for (char c : word) lower += static_cast<char>(c | 0x20);
        if (lower == "nan" || lower == "inf") out.push_back(word);
        word.clear();
    };
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) word += c;
        else flush();
    }
    flush();
    return out;
}

// The case applied to the parts of a shot the device measures (as a last shot holds them).
inline void make_parts(const Absurd& a, GsBall& ball, std::optional<GsClub>& club, std::optional<Tempo>& tempo) {
    history::ShotRecord r;
    r.ball = ball;
    r.club = club;
    r.tempo = tempo;
    a.make(r);
    ball = r.ball;
    club = r.club;
    tempo = r.tempo;
}

// What rendered frames drew, frame after frame: the most vertices of one, and the runs of text
// with a word that says a number is not one.
struct DrawnFrames {
    int most_vertices = 0;
    std::vector<std::string> not_a_number;

    void add(const ImDrawData& drawn, const ImFontAtlas& atlas) {
        most_vertices = std::max(most_vertices, drawn.TotalVtxCount);
        for (const std::string& run : drawn_texts(drawn, atlas))
            if (!not_a_number_words(run).empty()) not_a_number.push_back(run);
    }
};

}  // namespace kestrin::test_support
