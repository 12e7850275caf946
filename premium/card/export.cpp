/*
 * Turns a gapping result into a saved card on a background thread and reports the outcome as one
 * translated message. start_export moves the job into the thread, where run_export picks the shots
 * that date the card and export_card lays out, draws, encodes and writes it. The thread and its
 * starter meet in the slot, whose mutex guards the message.
 */
#include "premium/card/export.h"

#include <pthread.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "core/thread/thread.h"
#include "premium/card/draw.h"
#include "premium/compare/compare.h"
#include "premium/text/texts.h"

namespace premium::card {
namespace {

namespace t = premium::text;

// The error goes into the template as given, so a caller that wants it translated does that first.
std::string failed(const Translate& tr, std::string_view error) {
    return kestrin::i18n::fill(tr(t::CARD_EXPORT_FAILED), {{"{e}", error}});
}

}  // namespace

std::string suggested_name(gapping::Date today, CardFormat format) {
    return fmt::format(fmt::runtime(t::CARD_FILE_NAME), gapping::date_text(today),
                       format == CardFormat::Png ? "png" : "pdf");
}

std::string shown_path(const std::filesystem::path& path) {
    const std::string text = path.string();
    const char* home = std::getenv("HOME");
    if (!home || !*home || !kestrin::text::valid_utf8(home)) return text;
    const std::string_view h(home);
    // The slash test keeps a sibling folder whole: with HOME /home/ann, /home/ann/x.pdf is
    // shortened but /home/anna/x.pdf is not. The size test comes first to keep the index in range.
    if (text.size() > h.size() && text.starts_with(h) && text[h.size()] == '/')
        return std::string(kestrin::text::MASK_HOME) + text.substr(h.size());
    return text;
}

gapping::Period card_period(const gapping::Period& period, std::optional<gapping::Date> first_day,
                            std::optional<gapping::Date> last_day) {
    if (period.kind == gapping::Period::Kind::LastSession && first_day && last_day)
        return gapping::Period::custom(*first_day, *last_day);
    return period;
}

std::string export_card(const std::vector<gapping::Row>& rows, const std::vector<gapping::gaps::Mark>& marks,
                        const bag::Bag& bag, const gapping::Period& period, gapping::Date today,
                        std::optional<gapping::Date> first_day, std::optional<gapping::Date> last_day,
                        const units::Distance& unit, const Translate& translate, const ClubName& club_name,
                        CardFormat format, const std::filesystem::path& path) {
    const PeriodRecord record{card_period(period, first_day, last_day), today, first_day};
    std::string bytes;
    {
        // The raster (12 MB) goes as soon as it is encoded.
        const draw::Image image = draw::image(Card::of(rows, marks, bag, record, unit, translate, club_name));
        if (format == CardFormat::Png) {
            auto png = draw::png(image);
            // Nothing has been written yet, so a file already at the path is untouched.
            if (!png) return failed(translate, png.error());
            bytes = std::move(*png);
        } else {
            bytes = draw::pdf(image, format == CardFormat::PdfLetter);
        }
    }
    // The system's text of the failure in the player's language, where it has a translation.
    if (auto written = draw::write(path, bytes); !written) return failed(translate, translate(written.error()));
    return kestrin::i18n::fill(translate(t::CARD_SAVED_TO), {{"{path}", shown_path(path)}});
}

void run_export(const ExportJob& job, ExportSlot& slot) {
    hub::Shots shots;
    // Without a snapshot, or for the last session without a session, shots stays empty and the
    // card is still exported from the rows.
    if (job.snapshot) {
        if (job.period.kind != gapping::Period::Kind::LastSession) shots = job.snapshot->shots;
        else if (job.session) shots = compare::members(job.snapshot->shots, *job.session);
    }
    // Named empties of the same const type let the conditionals below yield references; a
    // temporary there would force a copy of the rows.
    const std::vector<gapping::Row> no_rows;
    const std::vector<gapping::gaps::Mark> no_marks;
    std::string message = export_card(job.rows ? *job.rows : no_rows, job.marks ? *job.marks : no_marks, job.bag,
                                      job.period, job.today, gapping::first_day(shots), gapping::last_day(shots),
                                      job.unit, job.translate, job.club_name, job.format, job.path);
    {
        // The lock ends before repaint is called: a repaint that read the slot at once through
        // take_copy would otherwise deadlock on this mutex.
        std::lock_guard lock(slot.mutex);
        slot.message = std::move(message);
    }
    if (job.repaint) job.repaint();
}

std::shared_ptr<ExportSlot> start_export(ExportJob job) {
    auto slot = std::make_shared<ExportSlot>();
    // Copied before the job is moved into the lambda, since the catch block still needs it.
    Translate translate = job.translate;
    try {
        // Its group waits for it when the program ends, so a card being written is finished.
        kestrin::thread::current().spawn(t::CARD_THREAD, [job = std::move(job), slot]() { run_export(job, *slot); });
    } catch (const std::system_error& e) {
        std::lock_guard lock(slot->mutex);
        slot->message = failed(translate, e.what());
    }
    return slot;
}

}  // namespace premium::card
