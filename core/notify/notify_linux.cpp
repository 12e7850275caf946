// Desktop notifications on Linux through libnotify (the freedesktop notification service over
// the session bus). Without a session bus or a notification service, sending fails with the
// library's error text and the caller logs it; nothing blocks the threads that raise alerts,
// since every send runs on a notification thread of its own.
#include <libnotify/notify.h>

#include <mutex>
#include <string>

#include "core/notify/notify.h"
#include "core/text/texts.h"

namespace kestrin::notify {

namespace {

class LibnotifySender final : public Sender {
public:
    std::expected<void, std::string> set_identity(std::string_view app_id) override {
        std::lock_guard lock(mu_);
        if (!init()) return std::unexpected(std::string("libnotify could not be initialised"));
        notify_set_app_name(std::string(app_id).c_str());
        return {};
    }

    std::expected<void, std::string> send(std::string_view title, std::string_view body) override {
        // One send at a time: libnotify's connection set-up is not meant to race.
        std::lock_guard lock(mu_);
        if (!init()) return std::unexpected(std::string("libnotify could not be initialised"));
        std::string title_text(title);
        std::string body_text(body);
        // A service that reads markup in the body would take "<" and "&" as tags and entities.
        if (body_markup()) {
            gchar* escaped = g_markup_escape_text(body_text.c_str(), static_cast<gssize>(body_text.size()));
            body_text = escaped;
            g_free(escaped);
        }
        NotifyNotification* n = notify_notification_new(title_text.c_str(), body_text.c_str(), nullptr);
        GError* error = nullptr;
        gboolean shown = notify_notification_show(n, &error);
        std::string message = error && error->message ? error->message : "the notification was not shown";
        g_clear_error(&error);
        g_object_unref(n);
        if (!shown) return std::unexpected(message);
        return {};
    }

private:
    bool init() {
        if (notify_is_initted()) return true;
        return notify_init(std::string(text::APP_NAME).c_str());
    }

    static bool body_markup() {
        GList* caps = notify_get_server_caps();
        bool markup = false;
        for (GList* c = caps; c; c = c->next) {
            if (g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
        }
        g_list_free_full(caps, g_free);
        return markup;
    }

    std::mutex mu_;
};

}  // namespace

Sender& platform_sender() {
    static LibnotifySender& sender = *new LibnotifySender;  // lives to the very end, like its users
    return sender;
}

}  // namespace kestrin::notify
