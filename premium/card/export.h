#pragma once
// Exporting a gapping card: the headless part behind the bag tile's EXPORT menu. The tile asks
// for a file name (suggested_name), then start_export lays the card out, renders, encodes and
// writes it on a thread "premium-card" of its own and leaves the message for the tile in a slot.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "premium/bag/bag.h"
#include "premium/card/card.h"
#include "premium/gapping/gapping.h"
#include "premium/hub/hub.h"
#include "premium/session/finished.h"
#include "premium/units/units.h"

namespace premium::card {

// The format chosen in the EXPORT menu.
enum class CardFormat : std::uint8_t {
    PdfA4 = 0,      // "PDF (A4)"
    PdfLetter = 1,  // "PDF (Letter)"
    Png = 2,        // "Image (PNG)"
};

// The name the save dialog suggests: "gapping-card-2026-05-04.png" (".pdf" for both PDFs).
std::string suggested_name(gapping::Date today, CardFormat format);

// The path as the message shows it: inside the home folder ($HOME, when set, valid UTF-8 and not
// empty, followed by "/") as "~/…"; anything else whole, $HOME itself too.
std::string shown_path(const std::filesystem::path& path);

// The period the card names: for the last session with both days known, the custom period from
// its first to its last day; otherwise `period` itself.
gapping::Period card_period(const gapping::Period& period, std::optional<gapping::Date> first_day,
                            std::optional<gapping::Date> last_day);

// Lays out, renders, encodes and writes one card and says how it went: "Saved to {path}" or
// "Export failed: {e}", translated. `rows` and `marks` are the tile's gapping result, `bag`,
// `period` and `today` the ones it was computed for; the days are those of the shots it covers.
std::string export_card(const std::vector<gapping::Row>& rows, const std::vector<gapping::gaps::Mark>& marks,
                        const bag::Bag& bag, const gapping::Period& period, gapping::Date today,
                        std::optional<gapping::Date> first_day, std::optional<gapping::Date> last_day,
                        const units::Distance& unit, const Translate& translate, const ClubName& club_name,
                        CardFormat format, const std::filesystem::path& path);

// Where an export leaves its message: empty while it runs.
struct ExportSlot {
    std::mutex mutex;
    std::optional<std::string> message;

    std::optional<std::string> take_copy() {
        std::lock_guard lock(mutex);
        return message;
    }
};

// Everything one export needs; the thread owns it. The gapping result is shared with the tile,
// never copied (an aliasing pointer into the tile's result serves).
struct ExportJob {
    std::shared_ptr<const std::vector<gapping::Row>> rows;
    std::shared_ptr<const std::vector<gapping::gaps::Mark>> marks;
    bag::Bag bag;
    gapping::Period period;
    gapping::Date today{};
    // The newest finished session, for the period last_session; its member shots are the card's.
    std::optional<session::Finished> session;
    std::shared_ptr<const hub::Snapshot> snapshot;
    units::Distance unit = units::Distance::metres();
    CardFormat format = CardFormat::Png;
    std::filesystem::path path;
    Translate translate;
    ClubName club_name;
    // Asks the interface for a repaint; called once the message is in the slot.
    std::function<void()> repaint;
};

// The body of the thread: picks the shots the card covers (the session's members for the last
// session, else all of the snapshot's), takes their first and last day, exports, stores the
// message in the slot and asks for a repaint.
void run_export(const ExportJob& job, ExportSlot& slot);

// Starts the thread "premium-card" with the job and hands back its slot, empty until the thread
// stores its message. When the thread cannot be started the slot holds "Export failed: {e}" at
// once (and no repaint is asked for). Threads are not joined; one ends after storing its message.
std::shared_ptr<ExportSlot> start_export(ExportJob job);

}  // namespace premium::card
