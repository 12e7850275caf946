/*
 * Checks how a settings record is turned into text and back, and how its saved arrangements are
 * applied and stored. Most tests go through two helpers: one runs the reader and gathers the lines
 * it logs, the other writes a record and reports a write error as a test failure. Two long text
 * constants serve as exact references, so a change to key order, indentation or number form shows
 * up in them. The reading tests are tables of inputs, split between values that make the whole
 * read fail and values that are replaced or dropped with a logged line. The arrangement tests work
 * on records in memory and need no text.
 */
#include "core/settings/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/settings_fixture.h"

using namespace kestrin;
using namespace kestrin::settings;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The default record's text, byte for byte; it ends with the closing brace.
const std::string DEFAULT_TEXT = R"GOLDEN({
  "gspro_addr": "127.0.0.1:921",
  "tee_distance": 2.1,
  "launcher_path": null,
  "auto_start_gspro": false,
  "device": null,
  "metric": true,
  "meters": true,
  "debug": false,
  "overlay": "top_right",
  "overlay_spot": null,
  "overlay_style": {
    "scale": 1.0,
    "one_line": false,
    "opacity": 0.85,
    "layout": [
      [
        "status",
        "club"
      ],
      [
        "ball_speed",
        "club_speed"
      ],
      [
        "smash",
        "spin"
      ],
      [
        "vla",
        "hla"
      ],
      [
        "pin",
        "battery"
      ],
      [
        "impact_side",
        null
      ],
      [
        "impact_top",
        null
      ]
    ]
  },
  "tile_overlays": [],
  "arrangements": [],
  "arrangement": 0,
  "check_updates": true,
  "window_size": null,
  "ui_scale": null,
  "notifications": true,
  "language": "system",
  "export_format": "kestrin_connect",
  "explorer": {
    "pages": [
      {
        "name": "Range",
        "tiles": [
          {
            "kind": "table",
            "size": "w3_h2"
          },
          {
            "kind": "dispersion",
            "size": "w2_h2"
          },
          {
            "kind": "flight",
            "size": "w1_h2",
            "camera": "above"
          }
        ]
      },
      {
        "name": "Ball flight",
        "tiles": [
          {
            "kind": "flight",
            "size": "w2_h2",
            "camera": "tee"
          },
          {
            "kind": "flight",
            "size": "w3_h2",
            "camera": "side"
          },
          {
            "kind": "flight",
            "size": "w1_h2",
            "camera": "above"
          }
        ]
      },
      {
        "name": "Data",
        "tiles": [
          {
            "kind": "table",
            "size": "w4_h2"
          },
          {
            "kind": "details",
            "size": "w2_h2"
          }
        ]
      }
    ]
  },
  "gspro_results": true
})GOLDEN";

// Keeps the outcome and the log of one read together, because a read can log lines and still
// succeed, or log lines and then fail.
struct Read {
    std::expected<Settings, std::string> result;
    // Lines in the order the reader reported them; the tests compare order as well as content.
    std::vector<std::string> lines;
};

Read read(std::string_view text) {
    Read r;
    // The callback is handed string views, so each one is copied into an owned string here; the
    // lines then stay valid after the reader has returned.
    r.result = from_json(text, [&](std::string_view line) { r.lines.emplace_back(line); });
    return r;
}

// Uses EXPECT and not ASSERT because ASSERT returns from a void function and this one has to
// return a string. After a failed write the caller gets an empty text and goes on to its own
// comparison.
std::string text_of(const Settings& s) {
    auto t = s.to_text();
    // The streamed part is evaluated only when the check fails, so error() is read only when the
    // result really holds an error.
    EXPECT_TRUE(t.has_value()) << t.error();
    return t.value_or("");
}

// A file that uses every part of the record, written as the writer writes it.
const std::string RICH_TEXT = R"({
  "gspro_addr": "192.168.1.20:921",
  "tee_distance": 2.5,
  "launcher_path": "/Applications/Launcher \"GS\".app",
  "auto_start_gspro": true,
  "device": "F1:22:33:44:55:66",
  "metric": false,
  "meters": false,
  "debug": true,
  "overlay": "bottom_left",
  "overlay_spot": [
    0.25,
    1.0
  ],
  "overlay_style": {
    "scale": 1.3,
    "one_line": true,
    "opacity": 0.7,
    "layout": [
      [
        "club",
        null
      ],
      [
        null,
        "tempo"
      ]
    ]
  },
  "tile_overlays": [
    {
      "pos": "right",
      "spot": null,
      "tile": {
        "kind": "scatter",
        "size": "w1_h1",
        "x": "hla",
        "y": "carry"
      },
      "width": 420.5,
      "opacity": 0.9,
      "club_only": true
    }
  ],
  "extension_overlays": [
    {
      "id": "gapping-session",
      "pos": "top",
      "spot": [
        0.0,
        0.5
      ],
      "columns": [
        "carry",
        "total"
      ],
      "nested": {
        "a": 1,
        "b": {
          "c": null,
          "d": 1e-7
        }
      }
    }
  ],
  "arrangements": [
    {
      "name": "Standard",
      "overlay": "bottom_left",
      "overlay_spot": null,
      "overlay_style": {
        "scale": 1.0,
        "one_line": false,
        "opacity": 0.85,
        "layout": []
      },
      "tiles": []
    },
    {
      "name": "Course ü \u0001",
      "overlay": "off",
      "overlay_spot": null,
      "overlay_style": {
        "scale": 1.0,
        "one_line": false,
        "opacity": 0.85,
        "layout": []
      },
      "tiles": [],
      "extension_overlays": [
        {
          "id": "x",
          "pos": "off",
          "spot": null
        }
      ]
    }
  ],
  "arrangement": 1,
  "check_updates": false,
  "window_size": [
    1200.0,
    700.25
  ],
  "ui_scale": 1.25,
  "notifications": false,
  "language": "de",
  "export_format": "awesome_golf",
  "explorer": {
    "pages": []
  },
  "gspro_results": false,
  "a_later_key": {
    "list": [
      1,
      2.5,
      "x"
    ],
    "z": true
  },
  "zz": null
})";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Defaults and the written form

TEST(SettingsText, DefaultRecordIsWrittenByteForByte) {
    // Any change to a default value, a key's position or the indentation breaks this comparison,
    // so the constant has to be updated along with the record.
    EXPECT_EQ(text_of(Settings::defaults()), DEFAULT_TEXT);
    // Pins that the text has no newline after the closing brace.
    EXPECT_EQ(DEFAULT_TEXT.back(), '}');
}

TEST(SettingsText, DefaultRecordAndEmptyObjectReadAsDefaults) {
    auto back = read(DEFAULT_TEXT);
    ASSERT_TRUE(back.result) << back.result.error();
    EXPECT_EQ(*back.result, Settings::defaults());
    // An object without keys leaves each field at its default, and missing keys are not worth a
    // log line. That is how a file that lacks some keys still loads.
    auto empty = read("{}");
    ASSERT_TRUE(empty.result);
    EXPECT_EQ(*empty.result, Settings::defaults());
    // A missing "explorer" key gives the three default pages, not an empty list. The ASSERT guards
    // the index on the next line.
    ASSERT_EQ(empty.result->explorer.pages.size(), 3u);
    EXPECT_EQ(empty.result->explorer.pages[1].name, "Ball flight");
    EXPECT_THAT(empty.lines, IsEmpty());
}

// Compares in both directions: text to record to the same text, then that text to an equal record.
// The input must therefore already be in the writer's own form, with its key order, two-space
// indentation and numbers such as 1200.0, or the byte comparison fails.
TEST(SettingsText, RichFileRoundTripsByteForByte) {
    auto r = read(RICH_TEXT);
    ASSERT_TRUE(r.result) << r.result.error();
    EXPECT_THAT(r.lines, IsEmpty());
    const Settings& s = *r.result;
    EXPECT_EQ(s.launcher_path, std::filesystem::path("/Applications/Launcher \"GS\".app"));
    EXPECT_EQ(s.overlay, OverlayPos::BottomLeft);
    // The two extras are "x" and "y" of the scatter tile. "kind" and "size" have fields of their
    // own, and what else a tile carries is kept in its map of extras.
    EXPECT_EQ(s.tile_overlays.at(0).tile.extra.size(), 2u);
    // In the raw text the control character is a six-character JSON escape that the reader must
    // decode; here the compiler produces the character itself. The comparison thus proves the
    // decoding, and the byte comparison below proves that it is escaped again.
    EXPECT_EQ(s.arrangements.at(1).name, "Course \u00fc \u0001");
    EXPECT_EQ(s.export_format, history::ExportFormat::AwesomeGolf);
    // The two top-level keys the record has no field for: "a_later_key" and "zz". They survive a
    // load and a save with their nested contents.
    EXPECT_EQ(s.extra.size(), 2u);
    EXPECT_EQ(text_of(s), RICH_TEXT);

    auto again = read(text_of(s));
    ASSERT_TRUE(again.result);
    EXPECT_EQ(*again.result, s);
}

TEST(SettingsText, UnknownKeysAreWrittenLastInKeyOrderWithNormalForms) {
    // The input has "zeta" before "alpha" and "b" before "a", to show that the order of the input
    // is not kept. Numbers are normalised on writing: 1.50 becomes 1.5 and 1e2 becomes 100.0,
    // while the integer 1 stays 1 and -0.0 keeps its sign.
    auto r = read(R"({"zeta": {"b": 1.50, "a": [1e2, -0.0]}, "gspro_results": false, "alpha": 1})");
    ASSERT_TRUE(r.result) << r.result.error();
    const std::string text = text_of(*r.result);
    // "gspro_results" is the last known key, so matching the end of the text from there on shows
    // that unknown keys follow all known ones, sorted at the top level and inside nested objects.
    EXPECT_TRUE(text.ends_with(R"("gspro_results": false,
  "alpha": 1,
  "zeta": {
    "a": [
      100.0,
      -0.0
    ],
    "b": 1.5
  }
})")) << text;
    // Equal as JSON values whatever the written form of the numbers.
    auto other = read(R"({"alpha": 1, "gspro_results": false, "zeta": {"a": [100.0, -0.0], "b": 1.5}})");
    EXPECT_EQ(*r.result, *other.result);
}

TEST(SettingsText, TilesAndArrangementsWriteTheirOwnKeys) {
    // The scatter tile leaves out "size", arrangement A has no extension overlays while B has one,
    // and B's tile overlay gives nothing but its position. Each gap is filled or left out in its
    // own way in the checks below.
    auto r = read(R"({"explorer": {"pages": [{"name": "P", "tiles": [{"x": "hla", "kind": "scatter"}]}]},
                     "arrangements": [{"name": "A"}, {"name": "B", "extension_overlays": [{"id": "k"}],
                                       "tiles": [{"pos": "top"}]}]})");
    ASSERT_TRUE(r.result) << r.result.error();
    const Tile& t = r.result->explorer.pages.at(0).tiles.at(0);
    // A tile without a size takes two by two, and the size is then written out even though the
    // input had none.
    EXPECT_EQ(t.size, TileSize::W2H2);
    EXPECT_EQ(t.extra.at("x"), json::Value::string("hla"));
    const std::string text = text_of(*r.result);
    // The line breaks and spaces inside the literal are part of the match, so it also pins the
    // nesting depth and the order: kind, size, then the extras.
    EXPECT_NE(text.find(R"("kind": "scatter",
            "size": "w2_h2",
            "x": "hla")"), std::string::npos) << text;
    // Only the arrangement that has extension overlays writes the key.
    EXPECT_EQ(text.find("\"extension_overlays\""), text.rfind("\"extension_overlays\""));
    // An overlay that gives only "pos" gets a null spot and a complete default tile, whose kind is
    // "dispersion".
    EXPECT_NE(text.find(R"("tiles": [
        {
          "pos": "top",
          "spot": null,
          "tile": {
            "kind": "dispersion",)"), std::string::npos) << text;
}

TEST(SettingsText, LauncherPathThatIsNotUtf8CannotBeWritten) {
    Settings s;
    // The byte 0xff cannot occur in UTF-8, while a path can hold it. JSON text has to be UTF-8, so
    // the writer returns an error in place of a text with a damaged path.
    s.launcher_path = std::filesystem::path("/Applications/\xff.app");
    EXPECT_EQ(s.to_text(), std::unexpected(std::string("path contains invalid UTF-8 characters")));
}

TEST(SettingsText, EqualityCoversEveryFieldAndUnknownKeys) {
    Settings a, b;
    EXPECT_EQ(a, b);
    // Unknown keys count in the comparison, so two records that differ only in a key without a
    // field are different.
    b.extra["x"] = json::Value::number(1);
    EXPECT_NE(a, b);
    // Copying first removes the earlier difference, so the next check can fail only because of the
    // one change made after the copy.
    b = a;
    // Relies on the default pages: the third tile of the first page is the flight tile with camera
    // "above". The change lies three levels down, in the extras of a tile, and must still be
    // noticed.
    b.explorer.pages[0].tiles[2].extra["camera"] = json::Value::string("tee");
    EXPECT_NE(a, b);
    a.ui_scale = std::nanf("");
    b = a;
    EXPECT_NE(a, b);  // a NaN equals nothing
}

// ---------------------------------------------------------------------------------------------
// Strict reading

TEST(SettingsRead, AcceptsAndRejects) {
    using Check = std::function<void(const Settings&)>;
    // One input and its outcome. Either the read fails with exactly this message, or it succeeds
    // and the optional check looks at the record.
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads
        // May stay empty, for rows that expect an error and for rows where it is enough that the
        // text reads; the loop tests it before calling.
        Check check = nullptr;
    };
    // Columns count from 1 and point at the first character of the offending value or key: in
    // {"arrangement": -1} the sixteen characters before the minus sign put it at column 17. When
    // the text ends too early, the column is one past the last character, so "[1," gives 4. A
    // repeated known key is an error, but for a repeated unknown key the last value wins. An enum
    // may also be given as an object with one key and a null value.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        // A top level that is not an object names the record it should be.
        {"[]", "invalid type: sequence, expected struct Settings at line 1 column 1"},
        {" 5", "invalid type: integer `5`, expected struct Settings at line 1 column 2"},
        {"null", "invalid type: null, expected struct Settings at line 1 column 1"},
        {"\"x\" {}", "invalid type: string \"x\", expected struct Settings at line 1 column 1"},
        {"[1,", "EOF while parsing a list at line 1 column 4"},
        {"{} x", "trailing characters at line 1 column 4"},
        {" \t\r\n{}\n ", nullptr},
        {"{\"debug\": true,\n \"debug\": false}", "duplicate field `debug` at line 2 column 2"},
        {R"({"x": 1, "x": 2})", nullptr, [](const Settings& s) { EXPECT_EQ(s.extra.at("x"), json::Value::number(2)); }},
        {R"({"arrangement": -1})", "invalid value: integer `-1`, expected u64 at line 1 column 17"},
        {R"({"arrangement": 1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 17"},
        {R"({"arrangement": 7})", nullptr, [](const Settings& s) { EXPECT_EQ(s.arrangement, 7u); }},
        {R"({"overlay_spot": [0.5]})", "invalid length 1, expected a tuple of size 2 at line 1 column 18"},
        {R"({"overlay_spot": [0.5, "x"]})", "invalid type: string \"x\", expected f32 at line 1 column 24"},
        {R"({"overlay_spot": null})", nullptr, [](const Settings& s) { EXPECT_EQ(s.overlay_spot, std::nullopt); }},
        {R"({"window_size": [800, 600.5]})", nullptr,
         [](const Settings& s) { EXPECT_EQ(s.window_size, (Pair{800.0f, 600.5f})); }},
        // A value too large for a 32-bit float would be written as null and break the next load.
        {R"({"tee_distance": 1e39})", "invalid value: floating point `1e39`, expected a finite f32 at line 1 column 18"},
        {R"({"overlay_spot": [1e39, 0]})", "invalid value: floating point `1e39`, expected a finite f32 at line 1 column 19"},
        {R"({"tee_distance": 3})", nullptr, [](const Settings& s) { EXPECT_EQ(s.tee_distance, 3.0f); }},
        {R"({"tee_distance": "2"})", "invalid type: string \"2\", expected f32 at line 1 column 18"},
        {R"({"gspro_addr": null})", "invalid type: null, expected a string at line 1 column 16"},
        {R"({"metric": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 12"},
        {R"({"launcher_path": 5})", "invalid type: integer `5`, expected a string at line 1 column 19"},
        {R"({"ui_scale": 1.25})", nullptr, [](const Settings& s) { EXPECT_EQ(s.ui_scale, 1.25f); }},
        {R"({"ui_scale": "big"})", "invalid type: string \"big\", expected f32 at line 1 column 14"},
        {R"({"overlay": {"bottom": null}})", nullptr,
         [](const Settings& s) { EXPECT_EQ(s.overlay, OverlayPos::Bottom); }},
        {R"({"overlay_style": {"layout": "x"}})", "invalid type: string \"x\", expected a sequence at line 1 column 30"},
        {R"({"overlay_style": {"scale": 1, "scale": 2}})", "duplicate field `scale` at line 1 column 32"},
        {R"({"overlay_style": [2.0, true]})", nullptr,
         [](const Settings& s) {
             // A struct may be given as an array, its fields taken by position: here scale, then
             // one_line. Fields beyond the end of a short array keep their defaults, while an
             // array longer than the struct is an error, as the next row shows.
             EXPECT_EQ(s.overlay_style.scale, 2.0f);
             EXPECT_TRUE(s.overlay_style.one_line);
             EXPECT_EQ(s.overlay_style.layout, OverlayStyle::default_layout());
         }},
        {R"({"overlay_style": [1, true, 0.5, [], 5]})", "invalid length 5, expected fewer elements in array at line 1 column 19"},
        {R"({"overlay_style": "big"})", "invalid type: string \"big\", expected struct OverlayStyle at line 1 column 19"},
        {R"({"tile_overlays": {}})", "invalid type: map, expected a sequence at line 1 column 19"},
        {R"({"explorer": [[]]})", nullptr, [](const Settings& s) { EXPECT_THAT(s.explorer.pages, IsEmpty()); }},
        {R"({"explorer": {"pages": {}}})", "invalid type: map, expected a sequence at line 1 column 24"},
        {R"({"explorer": {"pages": [{"tiles": 5}]}})", nullptr,
         [](const Settings& s) { EXPECT_THAT(s.explorer.pages, IsEmpty()); }},
    };
    for (const auto& c : cases) {
        // Adds the input text to each failure message in this pass; without it a failure would not
        // tell which row it came from.
        SCOPED_TRACE(c.text);
        auto r = read(c.text);
        if (c.error) {
            // ASSERT here leaves the whole test, so rows after this one do not run. It is needed
            // because error() may not be read from a result that holds a value.
            ASSERT_FALSE(r.result.has_value());
            EXPECT_EQ(r.result.error(), c.error);
        } else {
            ASSERT_TRUE(r.result.has_value()) << r.result.error();
            if (c.check) c.check(*r.result);
        }
    }
}

TEST(SettingsRead, NestingLimitCountsTheOuterObject) {
    // Builds an object whose single unknown key holds the given number of arrays inside each
    // other; 2 gives {"x": [[]]}. The strings need parentheses, since braces would take the two
    // arguments as a list of characters.
    auto nested = [](int arrays) {
        return "{\"x\": " + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    // The outer object is the first level: 127 levels read, 128 do not.
    struct Case {
        int arrays;
        bool reads;
    };
    // 126 arrays and the object make 127 levels, and one more array makes 128, so the two middle
    // rows sit on either side of the limit.
    for (const Case c : {Case{125, true}, Case{126, true}, Case{127, false}, Case{128, false}})
        EXPECT_EQ(read(nested(c.arrays)).result.has_value(), c.reads) << c.arrays << " arrays";
}

// ---------------------------------------------------------------------------------------------
// Lenient reading

TEST(SettingsRead, LenientValuesAreReplacedAndLogged) {
    using Check = std::function<void(const Settings&)>;
    // Each of these inputs must read successfully. The row states the exact log lines, where an
    // empty list means that nothing may be logged, and a check on what took the place of the bad
    // value.
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        Check check;
    };
    // A line quotes the left-out value as compact JSON, without the spaces of the input, followed
    // by the reason in brackets; unlike the errors of a failed read it gives no line or column.
    // Range limits are inclusive: 0.5 and 4 are accepted for the interface scale, 0.5 and 3 for
    // the overlay scale. Some other spellings are accepted silently, such as "german" for "de".
    const Case cases[] = {
        {R"({"overlay": "middle"})",
         {"Settings: left out \"middle\" (unknown variant `middle`, expected one of `off`, `top_left`, `top`, "
          "`top_right`, `left`, `right`, `bottom_left`, `bottom`, `bottom_right`)"},
         [](const Settings& s) { EXPECT_EQ(s.overlay, OverlayPos::TopRight); }},
        {R"({"language": "german"})", {}, [](const Settings& s) { EXPECT_EQ(s.language.text(), "de"); }},
        {R"({"language": "english"})", {}, [](const Settings& s) { EXPECT_EQ(s.language.text(), "en"); }},
        {R"({"language": "fr"})", {}, [](const Settings& s) { EXPECT_EQ(s.language.text(), "fr"); }},
        {R"({"language": 5, "debug": true})",
         {"Settings: left out 5 (invalid type: integer `5`, expected a string)"},
         [](const Settings& s) {
             EXPECT_EQ(s.language.text(), "system");
             // "debug" stands after the bad value, so its being true shows that the reader went on
             // with the remaining keys.
             EXPECT_TRUE(s.debug);
         }},
        // A scale the interface cannot be drawn at is the automatic one.
        {R"({"ui_scale": 0, "debug": true})",
         {"Settings: left out 0 (invalid value: integer `0`, expected an interface scale from 0.5 to 4)"},
         [](const Settings& s) {
             EXPECT_EQ(s.ui_scale, std::nullopt);
             EXPECT_TRUE(s.debug);
         }},
        {R"({"ui_scale": -1.5})",
         {"Settings: left out -1.5 (invalid value: floating point `-1.5`, expected an interface scale from 0.5 to 4)"},
         [](const Settings& s) { EXPECT_EQ(s.ui_scale, std::nullopt); }},
        {R"({"ui_scale": 0.01})",
         {"Settings: left out 0.01 (invalid value: floating point `0.01`, expected an interface scale from 0.5 to 4)"},
         [](const Settings& s) { EXPECT_EQ(s.ui_scale, std::nullopt); }},
        {R"({"ui_scale": 1e39})",
         {"Settings: left out 1e39 (invalid value: floating point `1e39`, expected an interface scale from 0.5 to 4)"},
         [](const Settings& s) { EXPECT_EQ(s.ui_scale, std::nullopt); }},
        // Overlay sizes the windows cannot take are the defaults, also those of the wrong kind.
        {R"({"overlay_style": {"scale": 0, "opacity": 0.5}, "debug": true})",
         {"Settings: left out 0 (invalid value: integer `0`, expected an overlay scale from 0.5 to 3)"},
         [](const Settings& s) {
             // Only the scale goes back to its default; the opacity beside it in the same object
             // is kept. The replacement works on the single value and not on the whole style.
             EXPECT_EQ(s.overlay_style.scale, 1.0f);
             EXPECT_EQ(s.overlay_style.opacity, 0.5f);
             EXPECT_TRUE(s.debug);
         }},
        {R"({"overlay_style": {"scale": 1e30}})",
         {"Settings: left out 1e30 (invalid value: floating point `1e30`, expected an overlay scale from 0.5 to 3)"},
         [](const Settings& s) { EXPECT_EQ(s.overlay_style.scale, 1.0f); }},
        {R"({"overlay_style": {"scale": 3}})", {}, [](const Settings& s) { EXPECT_EQ(s.overlay_style.scale, 3.0f); }},
        {R"({"overlay_style": {"scale": 0.5}})", {}, [](const Settings& s) { EXPECT_EQ(s.overlay_style.scale, 0.5f); }},
        {R"({"tile_overlays": [{"pos": "top", "width": -100}, {"pos": "left", "width": 20000}, {"width": 1600}]})",
         {"Settings: left out -100 (invalid value: integer `-100`, expected a tile overlay width from 120 to 1600)",
          "Settings: left out 20000 (invalid value: integer `20000`, expected a tile overlay width from 120 to 1600)"},
         [](const Settings& s) {
             ASSERT_EQ(s.tile_overlays.size(), 3u);
             EXPECT_EQ(s.tile_overlays[0].pos, OverlayPos::Top);
             // A width out of range is replaced by 360 and the overlay stays in the list with its
             // position. 1600 is the upper limit itself, so the third width is taken as it is and
             // logs nothing.
             EXPECT_EQ(s.tile_overlays[0].width, 360.0f);
             EXPECT_EQ(s.tile_overlays[1].width, 360.0f);
             EXPECT_EQ(s.tile_overlays[2].width, 1600.0f);
         }},
        {R"({"ui_scale": 0.5})", {}, [](const Settings& s) { EXPECT_EQ(s.ui_scale, 0.5f); }},
        {R"({"ui_scale": 4})", {}, [](const Settings& s) { EXPECT_EQ(s.ui_scale, 4.0f); }},
        {R"({"ui_scale": null})", {}, [](const Settings& s) { EXPECT_EQ(s.ui_scale, std::nullopt); }},
        {R"({"export_format": "pellimor"})", {},
         [](const Settings& s) {
             EXPECT_EQ(s.export_format, history::ExportFormat::KestrinConnect);
             // This spelling is accepted on reading without a line, but the writer uses the name
             // of the enum value, so the next save replaces it.
             EXPECT_NE(text_of(s).find(R"("export_format": "kestrin_connect")"), std::string::npos);
         }},
        {R"({"export_format": "garmin_golf"})", {},
         [](const Settings& s) { EXPECT_EQ(s.export_format, history::ExportFormat::GarminGolf); }},
        {R"({"export_format": "csv"})",
         {"Settings: left out \"csv\" (unknown variant `csv`, expected one of `kestrin_connect`, `garmin_golf`, "
          "`awesome_golf`)"},
         [](const Settings& s) { EXPECT_EQ(s.export_format, history::ExportFormat::KestrinConnect); }},
        {R"({"tile_overlays": [{"pos": "top"}, {"club_only": "yes", "pos": "left"}, ["bottom"]]})",
         {R"(Settings: left out {"club_only":"yes","pos":"left"} (invalid type: string "yes", expected a boolean))"},
         [](const Settings& s) {
             // A wrong "club_only" removes the whole overlay, so what was third in the file is now
             // second. The array form ["bottom"] works because the position is the first field.
             ASSERT_EQ(s.tile_overlays.size(), 2u);
             EXPECT_EQ(s.tile_overlays[0].pos, OverlayPos::Top);
             EXPECT_EQ(s.tile_overlays[1].pos, OverlayPos::Bottom);
         }},
        {R"({"tile_overlays": [{"pos": "top"}, {"width": "wide", "pos": "left"}, ["bottom"]]})",
         {R"(Settings: left out "wide" (invalid type: string "wide", expected f32))"},
         [](const Settings& s) {
             // In contrast to the row above, a wrong width costs only the width: all three
             // overlays remain and the middle one gets 360.
             ASSERT_EQ(s.tile_overlays.size(), 3u);
             EXPECT_EQ(s.tile_overlays[1].pos, OverlayPos::Left);
             EXPECT_EQ(s.tile_overlays[1].width, 360.0f);
         }},
        {R"({"tile_overlays": [{"pos": "nowhere", "width": 100}]})",
         {"Settings: left out {\"pos\":\"nowhere\",\"width\":100} (unknown variant `nowhere`, expected one of `off`, "
          "`top_left`, `top`, `top_right`, `left`, `right`, `bottom_left`, `bottom`, `bottom_right`)"},
         [](const Settings& s) { EXPECT_THAT(s.tile_overlays, IsEmpty()); }},
        {R"({"extension_overlays": [{"id": "g", "pos": "nowhere", "spot": [0.5, 0.5], "own": 1}]})",
         {"Settings: left out \"nowhere\" (unknown variant `nowhere`, expected one of `off`, `top_left`, `top`, "
          "`top_right`, `left`, `right`, `bottom_left`, `bottom`, `bottom_right`)"},
         [](const Settings& s) {
             ASSERT_EQ(s.extension_overlays.size(), 1u);
             EXPECT_EQ(s.extension_overlays[0].id, "g");
             // An extension overlay with an unknown position is kept and switched off, whereas a
             // tile overlay with the same fault is dropped. Its id, spot and own keys come through
             // unchanged.
             EXPECT_EQ(s.extension_overlays[0].pos, OverlayPos::Off);
             EXPECT_EQ(s.extension_overlays[0].spot, (Pair{0.5f, 0.5f}));
             EXPECT_EQ(s.extension_overlays[0].extra.at("own"), json::Value::number(1));
         }},
        // Columns that are no pair first, then the places, upper before lower.
        {R"({"overlay_style": {"layout": [["club", "nope"], ["ball_speed", "club_speed", "smash"], [7, null], "x"]}})",
         {R"(Settings: left out ["ball_speed","club_speed","smash"] (invalid length 3, expected a tuple of size 2))",
          R"(Settings: left out "x" (invalid type: string "x", expected a tuple of size 2))",
          "Settings: left out \"nope\" (unknown variant `nope`, expected one of `status`, `club`, `ball_speed`, "
          "`club_speed`, `smash`, `spin`, `vla`, `hla`, `spin_axis`, `tempo`, `pin`, `battery`, `impact_side`, "
          "`impact_top`)",
          "Settings: left out 7 (invalid type: integer `7`, expected enum OverlayItem)"},
         [](const Settings& s) {
             // Of four columns two remain. ["club", "nope"] keeps its club and gets an empty
             // second place, and [7, null] becomes a column with two empty places; the one with
             // three items and the "x" are gone, because they are no pairs.
             EXPECT_EQ(s.overlay_style.layout,
                       (std::vector<Column>{{OverlayItem::Club, std::nullopt}, {std::nullopt, std::nullopt}}));
         }},
        // Inside an entry the keys are taken in key order: extension overlays, style, then tiles.
        {R"({"arrangements": [{"tiles": [{"pos": "top"}, {"club_only": 1}], "name": "Mine",
                               "overlay_style": {"layout": [["nope", null]]},
                               "extension_overlays": [{"id": 3}]}]})",
         {R"(Settings: left out {"id":3} (invalid type: integer `3`, expected a string))",
          "Settings: left out \"nope\" (unknown variant `nope`, expected one of `status`, `club`, `ball_speed`, "
          "`club_speed`, `smash`, `spin`, `vla`, `hla`, `spin_axis`, `tempo`, `pin`, `battery`, `impact_side`, "
          "`impact_top`)",
          R"(Settings: left out {"club_only":1} (invalid type: integer `1`, expected a boolean))"},
         [](const Settings& s) {
             // Each fault is settled at the innermost lenient level: the extension overlay and the
             // second tile are dropped and the unknown item becomes an empty place, so the
             // arrangement itself survives with one tile.
             ASSERT_EQ(s.arrangements.size(), 1u);
             EXPECT_EQ(s.arrangements[0].name, "Mine");
             ASSERT_EQ(s.arrangements[0].tiles.size(), 1u);
             EXPECT_EQ(s.arrangements[0].tiles[0].pos, OverlayPos::Top);
         }},
        // A bad strict field ends the entry; lenient places after it are not looked at.
        {R"({"arrangements": [{"extension_overlays": [{"id": 3}], "overlay": "nowhere", "tiles": [{"club_only": 1}]},
                              ["Second", "bottom"]]})",
         {R"(Settings: left out {"id":3} (invalid type: integer `3`, expected a string))",
          "Settings: left out {\"extension_overlays\":[{\"id\":3}],\"overlay\":\"nowhere\",\"tiles\":[{\"club_only\":1}]} "
          "(unknown variant `nowhere`, expected one of `off`, `top_left`, `top`, `top_right`, `left`, `right`, "
          "`bottom_left`, `bottom`, `bottom_right`)"},
         [](const Settings& s) {
             // An unknown overlay position inside an arrangement removes the arrangement, although
             // the same value at the top level is merely replaced by the default. The second
             // entry, an array with name and overlay by position, moves up to index 0.
             ASSERT_EQ(s.arrangements.size(), 1u);
             EXPECT_EQ(s.arrangements[0].name, "Second");
             EXPECT_EQ(s.arrangements[0].overlay, OverlayPos::Bottom);
         }},
        {R"({"explorer": {"pages": [{"name": "A", "tiles": [{"kind": "table"}, {"kind": "x", "size": "w9"}, ["flight"]]},
                                    {"name": 2}]}})",
         {"Settings: left out {\"kind\":\"x\",\"size\":\"w9\"} (unknown variant `w9`, expected one of `w1_h1`, "
          "`w2_h1`, `w1_h2`, `w2_h2`, `w3_h2`, `w4_h2`, `page`)",
          R"(Settings: left out ["flight"] (invalid type: sequence, expected struct Tile))",
          R"(Settings: left out {"name":2} (invalid type: integer `2`, expected a string))"},
         [](const Settings& s) {
             ASSERT_EQ(s.explorer.pages.size(), 1u);
             // Only the table tile is left: "w9" is no size, and a tile, unlike an overlay or a
             // style, cannot be given as an array. The line for the page with the numeric name
             // comes last, since pages are read in order.
             ASSERT_EQ(s.explorer.pages[0].tiles.size(), 1u);
         }},
        {R"({"tile_overlays": [{"tile": {"kind": "x", "kind": "y"}}]})",
         {R"(Settings: left out {"tile":{"kind":"x","kind":"y"}} (duplicate field `kind`))"},
         [](const Settings& s) { EXPECT_THAT(s.tile_overlays, IsEmpty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = read(c.text);
        // Stops at the first row that fails to read, because the checks below dereference the
        // result. An ASSERT inside a row's check returns from that lambda only, so the loop then
        // continues with the next row.
        ASSERT_TRUE(r.result.has_value()) << r.result.error();
        EXPECT_EQ(r.lines, c.lines);
        c.check(*r.result);
    }
}

TEST(SettingsRead, LinesOfLenientValuesStandBeforeAFailureFurtherOn) {
    // The bad page name is left out and logged first, then the syntax error in "x" ends the read.
    // Column 48 is the closing brace that stands where a value should follow the comma.
    auto r = read(R"({"explorer": {"pages": [{"name": 1}]}, "x": [1,})");
    EXPECT_THAT(r.lines, ElementsAre(R"(Settings: left out {"name":1} (invalid type: integer `1`, expected a string))"));
    ASSERT_FALSE(r.result.has_value());
    EXPECT_EQ(r.result.error(), "expected value at line 1 column 48");
}

// ---------------------------------------------------------------------------------------------
// Arrangements

namespace {

// Builds a fresh record on each call, so a test can change one copy and compare it with another.
// The current index stays at its default 0, and the overlay in use is the default too, not the one
// of "Course".
Settings with_two_arrangements() {
    Settings s;
    s.arrangements = {Arrangement{.name = "Standard"}, Arrangement{.name = "Course", .overlay = OverlayPos::Left}};
    s.arrangements[1].tiles.push_back(TileOverlay{.pos = OverlayPos::Top});
    return s;
}

}  // namespace

TEST(SettingsArrangements, UseCopiesTheArrangementAndIgnoresAnIndexPastTheEnd) {
    Settings s = with_two_arrangements();
    Settings before = s;
    // With two entries, 2 is the first index past the end. Nothing may change, and the comparison
    // of whole records covers the current index as well.
    s.use_arrangement(2);
    EXPECT_EQ(s, before);

    s.use_arrangement(1);
    EXPECT_EQ(s.arrangement, 1u);
    EXPECT_EQ(s.overlay, OverlayPos::Left);
    // The tiles are copied into the record, so the stored arrangement still has its own.
    EXPECT_EQ(s.tile_overlays, s.arrangements[1].tiles);
    // Storing straight after applying writes the same values back, so the list must equal the one
    // from before. A field handled by only one of the two calls could show up here as a
    // difference.
    s.keep_arrangement();
    EXPECT_EQ(s.arrangements, before.arrangements);
}

TEST(SettingsArrangements, KeepUpdatesTheCurrentOneAndKeepsItsName) {
    Settings s = with_two_arrangements();
    s.use_arrangement(1);
    // Changes only the overlay in use; the stored arrangement still says left until the next call
    // stores it.
    s.overlay = OverlayPos::Bottom;
    s.keep_arrangement();
    EXPECT_EQ(s.arrangements[1].name, "Course");
    EXPECT_EQ(s.arrangements[1].overlay, OverlayPos::Bottom);
    // Compared with a newly built record to show that the other entry was not touched.
    EXPECT_EQ(s.arrangements[0], with_two_arrangements().arrangements[0]);
}

TEST(SettingsArrangements, KeepCreatesStandardWhenThereIsNone) {
    Settings s;
    // The index points at nothing, as the list is empty. Storing must then add an entry from the
    // settings in use and move the index to it, from 5 to 0.
    s.arrangement = 5;
    s.overlay = OverlayPos::Left;
    s.keep_arrangement();
    ASSERT_EQ(s.arrangements.size(), 1u);
    EXPECT_EQ(s.arrangement, 0u);
    EXPECT_EQ(s.arrangements[0].name, "Standard");
    EXPECT_EQ(s.arrangements[0].overlay, OverlayPos::Left);
}

TEST(SettingsArrangements, KeepWithAnIndexPastTheEndLosesNoArrangement) {
    Settings s = with_two_arrangements();
    // Two entries exist and the index says 7. The settings in use are appended as a third entry
    // and the index becomes 2, so neither stored arrangement is overwritten.
    s.arrangement = 7;
    s.keep_arrangement();
    ASSERT_EQ(s.arrangements.size(), 3u);
    EXPECT_EQ(s.arrangement, 2u);
    EXPECT_EQ(s.arrangements[0].name, "Standard");
    EXPECT_EQ(s.arrangements[1].name, "Course");
    // The added entry gets the same fixed name as in an empty list, so two arrangements can share
    // a name; code that needs a particular one has to go by index.
    EXPECT_EQ(s.arrangements[2].name, "Standard");
}
