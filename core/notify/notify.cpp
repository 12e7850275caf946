#include "core/notify/notify.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/text/texts.h"
#include "core/thread/thread.h"

namespace kestrin::notify {

namespace {

constexpr std::chrono::seconds RATE_LIMIT{60};

// The process-wide notifier behind alert and send_now.
// It lives to the very end, since notifications are shown on threads of their own.
Notifier& shared() {
    static Notifier& notifier = *new Notifier(clock::system(), platform_sender());
    return notifier;
}

}  // namespace

bool inside_app_bundle(std::string_view executable_path) {
    return executable_path.find(".app/Contents/MacOS/") != std::string_view::npos;
}

Notifier::Notifier(const clock::Clock& clock, Sender& sender, Executor executor, ExePath exe_path)
    : clock_(clock), sender_(sender), executor_(std::move(executor)), exe_path_(std::move(exe_path)) {}

Notifier::Executor Notifier::own_thread() {
    // A notification that cannot get a thread is dropped: it is in the log already.
    return [](std::function<void()> work) {
        try {
            thread::current().spawn("notify", std::move(work));
        } catch (const std::system_error&) {
        }
    };
}

std::optional<std::string> Notifier::running_executable() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    return buf;
}

void Notifier::alert(Alert kind, std::string_view text, bool enabled) {
    if (!enabled) return;
    {
        std::lock_guard lock(mu_);
        auto now = clock_.now();
        auto it = last_shown_.find(kind);
        // Whole seconds since the last one shown; a dropped alert leaves that instant alone.
        if (it != last_shown_.end() && std::chrono::duration_cast<std::chrono::seconds>(now - it->second) < RATE_LIMIT) {
            return;
        }
        last_shown_[kind] = now;
    }
    log::info(fmt::format("Notification: {}", log::escape_controls(text)));
    executor_([this, body = i18n::tr_detail(text)] { show(body); });
}

void Notifier::send_now(std::string_view text) {
    log::info(fmt::format("Notification (test): {}", log::escape_controls(text)));
    executor_([this, body = i18n::tr_detail(text)] { show(body); });
}

void Notifier::show(std::string body) {
    // No one to show it to: said once, plainly, and the program goes on.
    if (!sender_.answers()) {
        if (!told_no_service_.exchange(true)) log::info("Notifications: no notification service answers; none are shown");
        return;
    }
    std::call_once(identity_once_, [this] {
        auto path = exe_path_();
        // Outside an application bundle the sender's default identity is used.
        if (path && inside_app_bundle(*path)) (void)sender_.set_identity(APP_ID);
    });
    auto sent = sender_.send(text::APP_NAME, body);
    if (!sent) log::info(fmt::format("Notification failed: {}", log::escape_controls(sent.error())));
}

void alert(Alert kind, std::string_view text) {
    if (!ENABLED.load(std::memory_order_relaxed)) return;
    shared().alert(kind, text, true);
}

void send_now(std::string_view text) { shared().send_now(text); }

}  // namespace kestrin::notify
