#pragma once
// Desktop notifications for the few events that need the user while the simulator is in front:
// battery low, a device error, a lost connection, an undelivered shot. One process-wide switch,
// at most one notification per kind of alert per 60 s, the text translated into the interface
// language, and delivery on a short-lived thread of its own so that no caller ever waits for the
// desktop's notification service.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock/clock.h"

namespace kestrin::notify {

// The kind of an alert; the rate limit is counted per kind.
enum class Alert : uint8_t {
    BatteryLow = 0,    // "R10 battery low ({} %)"
    DeviceError = 1,   // the device's error text
    R10Lost = 2,       // "R10 connection lost"
    GsproLost = 3,     // "GSPro connection lost"
    NotDelivered = 4,  // "Shot was not delivered to GSPro"
};

// Off until the shell sets it from the settings; read and written without a lock.
inline std::atomic<bool> ENABLED{false};

// Raises an alert with an English interface text. Returns at once. Dropped silently while
// ENABLED is off or when a notification of the same kind was shown less than 60 whole seconds
// ago (counted from the last one shown, not the last one raised). Otherwise logs
// "Notification: {text}", translates the text (a bracketed detail at its end is kept) and shows
// it on its own thread.
void alert(Alert kind, std::string_view text);

// Shows a notification now, with neither the switch nor the rate limit (the settings page's
// test). Logs "Notification (test): {text}". Returns at once.
void send_now(std::string_view text);

// ---- The desktop's notification service (platform seam) ----

// What passes to the desktop: once, the sending application's identifier; per notification a
// title and a body, no subtitle and no options. Implementations must be safe to call from any
// thread and report failures as text; they never throw.
class Sender {
public:
    virtual ~Sender() = default;
    // Registers the application's identifier as the sender of later notifications.
    virtual std::expected<void, std::string> set_identity(std::string_view app_id) = 0;
    virtual std::expected<void, std::string> send(std::string_view title, std::string_view body) = 0;
    // Whether a notification service answers now. Where none does (no session bus, as under a
    // virtual display), nothing is handed to send.
    virtual bool answers() { return true; }
};

// The platform's sender (libnotify on Linux). Created on first use, lives for the process.
Sender& platform_sender();

// The identifier registered when the executable runs from inside an application bundle.
inline constexpr std::string_view APP_ID = "com.kestrin.connect";

// True when an executable path lies inside an application bundle (".app/Contents/MacOS/").
bool inside_app_bundle(std::string_view executable_path);

// ---- The machinery behind alert and send_now ----
// One process-wide Notifier serves the free functions above (system clock, platform sender,
// a thread per notification). Tests build their own with a ManualClock, a fake sender and an executor
// that runs the work inline.
class Notifier {
public:
    // Runs one notification's work; the default starts a thread of its own ("notify", in the
    // calling thread's group).
    using Executor = std::function<void(std::function<void()>)>;
    // The running executable's path, if it can be had.
    using ExePath = std::function<std::optional<std::string>()>;

    Notifier(const clock::Clock& clock, Sender& sender, Executor executor = own_thread(),
             ExePath exe_path = running_executable);

    void alert(Alert kind, std::string_view text, bool enabled);
    void send_now(std::string_view text);

    static Executor own_thread();
    static std::optional<std::string> running_executable();

private:
    void show(std::string text);  // body of each notification thread

    const clock::Clock& clock_;
    Sender& sender_;
    Executor executor_;
    ExePath exe_path_;
    std::mutex mu_;
    std::map<Alert, clock::Instant> last_shown_;
    std::once_flag identity_once_;
    std::atomic<bool> told_no_service_{false};
};

}  // namespace kestrin::notify
