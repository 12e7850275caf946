// File dialogs asked on a thread of their own, so the frames go on while one is open.
#include <atomic>
#include <mutex>

#include "core/thread/thread.h"
#include "core/ui/host/host.h"
#include "core/ui/pages/platform.h"

namespace kestrin::ui::platform {
namespace {

// The dialogs open in the program; a plain counter, so a thread still ending after main has
// nothing destroyed under it.
std::atomic<int> open_dialogs{0};

}  // namespace

struct PendingDialog::Slot {
    std::mutex mutex;
    std::optional<Chosen> answer;  // set once the dialog closed
};

bool dialog_open() { return open_dialogs.load() > 0; }

bool PendingDialog::ask(std::move_only_function<Chosen()> ask) {
    int none = 0;
    if (!open_dialogs.compare_exchange_strong(none, 1)) return false;
    auto slot = std::make_shared<Slot>();
    slot_ = slot;
    const auto refused = thread::try_spawn("file-dialog", [slot, ask = std::move(ask)]() mutable {
        Chosen answer = ask();
        // Closed before its answer is there: a frame that takes the answer finds none open.
        --open_dialogs;
        {
            const std::lock_guard lock(slot->mutex);
            slot->answer = std::move(answer);
        }
        host::wake();
    });
    if (refused) {
        slot->answer = std::unexpected(*refused);
        --open_dialogs;
    }
    return true;
}

bool PendingDialog::open() const {
    if (!slot_) return false;
    const std::lock_guard lock(slot_->mutex);
    return !slot_->answer;
}

std::optional<Chosen> PendingDialog::take() {
    if (!slot_) return std::nullopt;
    std::optional<Chosen> answer;
    {
        const std::lock_guard lock(slot_->mutex);
        if (!slot_->answer) return std::nullopt;
        answer = std::move(slot_->answer);
    }
    slot_.reset();
    return answer;
}

}  // namespace kestrin::ui::platform
