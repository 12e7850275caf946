// Desktop notifications on Linux through libnotify (the freedesktop notification service over
// the session bus). Before each notification the session bus is asked whether the service is
// there (running, or startable on demand); without a session bus or that service nothing is
// handed to libnotify, whose attempts would only end in warnings and errors. Nothing blocks the
// threads that raise alerts, since every send runs on a notification thread of its own.
#include <gio/gio.h>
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

    bool answers() override {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        g_clear_error(&error);
        if (!bus) return false;
        const bool there = has_owner(bus) || startable(bus);
        g_object_unref(bus);
        return there;
    }

private:
    static constexpr const char* SERVICE = "org.freedesktop.Notifications";

    // A question to the bus itself; none when it does not answer.
    static GVariant* ask_bus(GDBusConnection* bus, const char* method, GVariant* args, const GVariantType* reply) {
        GError* error = nullptr;
        GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, args, reply,
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        g_clear_error(&error);
        return r;
    }

    // The service runs: its name has an owner.
    static bool has_owner(GDBusConnection* bus) {
        GVariant* r = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", SERVICE), G_VARIANT_TYPE("(b)"));
        if (!r) return false;
        gboolean has = FALSE;
        g_variant_get(r, "(b)", &has);
        g_variant_unref(r);
        return has;
    }

    // The bus starts the service on demand.
    static bool startable(GDBusConnection* bus) {
        GVariant* r = ask_bus(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"));
        if (!r) return false;
        bool found = false;
        GVariantIter* names = nullptr;
        g_variant_get(r, "(as)", &names);
        const gchar* name = nullptr;
        while (g_variant_iter_loop(names, "&s", &name)) found = found || g_strcmp0(name, SERVICE) == 0;
        g_variant_iter_free(names);
        g_variant_unref(r);
        return found;
    }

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
