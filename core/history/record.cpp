/*
 * Writes shot records as single-line JSON, computes the smash factor and applies edits to records
 * in memory. to_json drives one json::Writer over its output string and passes it to a helper for
 * each nested object. The numbers in those objects go through write_real, so non-finite values are
 * dealt with in one place. The functions keep no state between calls and work only on their
 * arguments.
 */
#include "core/history/record.h"

#include "core/json/json.h"

#include <array>
#include <cmath>

namespace kestrin::history {

std::optional<double> smash_factor(double ball_speed, double club_speed) {
    // The negated test also rejects NaN, which fails every comparison. Ball speed is not checked:
    // 150 over 100 gives 1.5, and a NaN ball speed gives NaN.
    if (!(club_speed > 0) || !std::isfinite(club_speed)) return std::nullopt;
    return ball_speed / club_speed;
}

// ---- Misread reasons ------------------------------------------------------------------------

namespace {
// Indexed by the value of Misread, so the order must follow the enum. The texts also end up in
// stored records, so a renamed entry would no longer be recognised there.
constexpr std::array<std::string_view, 5> MISREAD_NAMES = {"Spin", "Launch", "Direction", "SpinAxis", "Smash"};
}

std::string_view misread_name(Misread m) { return MISREAD_NAMES[static_cast<size_t>(m)]; }

// Matches the exact bytes: "Spin" is found, "spin" gives nothing.
std::optional<Misread> misread_from_name(std::string_view name) {
    for (size_t i = 0; i < MISREAD_NAMES.size(); ++i)
        if (MISREAD_NAMES[i] == name) return static_cast<Misread>(i);
    return std::nullopt;
}

// ---- Writing ------------------------------------------------------------------------------------

namespace {

// Under Null a non-finite value goes to number_f64 as it is; under Readable it is replaced before
// it gets there.
void write_real(json::Writer& w, double v, NonFinite non_finite = NonFinite::Readable) {
    if (std::isfinite(v) || non_finite == NonFinite::Null) {
        w.number_f64(v);
    } else if (std::isinf(v)) {
        // JSON has no infinity; 1e999 is a number that reads back as one.
        w.value(json::Value::number_text(v > 0 ? "1e999" : "-1e999"));
    } else {
        // JSON has no NaN either, and null would make the whole line unreadable.
        w.number_f64(0.0);
    }
}

void member(json::Writer& w, std::string_view key, double v, NonFinite non_finite = NonFinite::Readable) {
    w.key(key);
    write_real(w, v, non_finite);
}

void write_tempo(json::Writer& w, const Tempo& t) {
    w.begin_object();
    member(w, "backswing", t.backswing);
    member(w, "downswing", t.downswing);
    w.end_object();
}

void write_result(json::Writer& w, const GsproResult& r) {
    w.begin_object();
    member(w, "carry", r.carry);
    member(w, "total", r.total);
    member(w, "side", r.side);
    member(w, "apex", r.apex);
    member(w, "descent", r.descent);
    // Left out when absent, so a reader can tell an unknown distance from 0.
    if (r.to_pin) member(w, "to_pin", *r.to_pin);
    w.end_object();
}

}  // namespace

void write_ball(json::Writer& w, const GsBall& b, NonFinite nf) {
    w.begin_object();
    member(w, "Speed", b.Speed, nf);
    member(w, "SpinAxis", b.SpinAxis, nf);
    member(w, "TotalSpin", b.TotalSpin, nf);
    member(w, "BackSpin", b.BackSpin, nf);
    member(w, "SideSpin", b.SideSpin, nf);
    member(w, "HLA", b.HLA, nf);
    member(w, "VLA", b.VLA, nf);
    w.end_object();
}

void write_club(json::Writer& w, const GsClub& c, NonFinite nf) {
    w.begin_object();
    member(w, "Speed", c.Speed, nf);
    member(w, "SpeedAtImpact", c.SpeedAtImpact, nf);
    member(w, "AngleOfAttack", c.AngleOfAttack, nf);
    member(w, "FaceToTarget", c.FaceToTarget, nf);
    member(w, "Path", c.Path, nf);
    w.end_object();
}

std::string to_json(const ShotRecord& r) {
    std::string out;
    // Only spares regrowth; a longer record still fits.
    out.reserve(400);
    json::Writer w(out);
    w.begin_object();
    w.key("time").string(r.time);
    w.key("shot_number").number(static_cast<uint64_t>(r.shot_number));
    w.key("club_code");
    // club_code and club keep their key and become null when absent, while the other optional
    // members lose the key as well.
    if (r.club_code) w.string(*r.club_code);
    else w.null();
    if (r.club_gspro) w.key("club_gspro").string(*r.club_gspro);
    w.key("delivered").boolean(r.delivered);
    w.key("ball");
    write_ball(w, r.ball);
    w.key("club");
    if (r.club) write_club(w, *r.club);
    else w.null();
    if (r.tempo) {
        w.key("tempo");
        write_tempo(w, *r.tempo);
    }
    // Written only when true, so a line without the key stands for a shot that is not excluded.
    if (r.excluded) w.key("excluded").boolean(true);
    if (r.gspro) {
        w.key("gspro");
        write_result(w, *r.gspro);
    }
    if (r.misread) w.key("misread").string(misread_name(*r.misread));
    w.end_object();
    return out;
}

// ---- Edits ------------------------------------------------------------------------------------

void apply_change(const ShotChange& change, ShotRecord& record) {
    if (const auto* ex = std::get_if<ShotChange::Exclude>(&change.change)) {
        record.excluded = ex->value;
        return;
    }
    // Exclude has returned by now, so Club is the one alternative left. A third kind of change
    // needs its own branch above, or std::get throws.
    const auto& code = std::get<ShotChange::Club>(change.change).code;
    if (record.club_code && *record.club_code == code) return;
    // Only the first correction remembers what the simulator sent.
    if (!record.club_gspro) record.club_gspro = record.club_code.value_or(std::string());
    record.club_code = code;
    // From "7I" to "8I" club_gspro becomes "7I"; a further change to "9I" leaves it alone; going
    // back to "7I" clears it, and the shot counts as uncorrected again.
    if (*record.club_gspro == code) record.club_gspro.reset();
}

// The two vectors must be different objects, because assign may not read from the vector it is
// filling.
void clone_records_into(const std::vector<ShotRecord>& records, std::vector<ShotRecord>& target) {
    // assign copies over the existing elements, so their strings keep their buffers.
    target.assign(records.begin(), records.end());
}

}  // namespace kestrin::history
