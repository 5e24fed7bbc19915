// GLib's headers first: they use names the toolkit defines as macros.
#include <gio/gio.h>

#include "platform/quiet/DoNotDisturb.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// GNOME's notification settings, when their schema is installed and the key
// is the Boolean it should be (reading a missing key aborts the process).
GSettings* OpenBanners() {
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  if (!schemas) return nullptr;
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(schemas, "org.gnome.desktop.notifications", TRUE);
  if (!schema) return nullptr;
  GSettings* settings = nullptr;
  if (g_settings_schema_has_key(schema, "show-banners")) {
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema, "show-banners");
    if (g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN))
      settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_key_unref(key);
  }
  g_settings_schema_unref(schema);
  return settings;
}

}  // namespace

DesktopDoNotDisturb::DesktopDoNotDisturb(QDBusConnection bus, bool gnome) : bus_(std::move(bus)) {
  if (gnome) banners_ = OpenBanners();
  if (bus_.isConnected()) {
    bus_.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    Refresh();
  }
  renew_.setInterval(60000);
  connect(&renew_, &QTimer::timeout, this, [this] { Refresh(); });
  renew_.start();
}

DesktopDoNotDisturb::~DesktopDoNotDisturb() {
  if (banners_) g_object_unref(banners_);
}

bool DesktopDoNotDisturb::DoNotDisturb() {
  Refresh();  // for the next question
  if (banners_ && !g_settings_get_boolean(banners_, "show-banners")) return true;
  return inhibited_;
}

void DesktopDoNotDisturb::Refresh() {
  if (!bus_.isConnected() || asking_) return;
  asking_ = true;
  QDBusMessage get =
      QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
  get << kService << QStringLiteral("Inhibited");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    asking_ = false;
    const QDBusPendingReply<QDBusVariant> reply = *w;
    // No service, or one without the property: nothing held back by it.
    inhibited_ = !reply.isError() && reply.value().variant().toBool();
  });
}

void DesktopDoNotDisturb::PropertiesChanged(const QString& interface, const QVariantMap& changed,
                                            const QStringList& invalidated) {
  if (interface != kService) return;
  const auto it = changed.find(QStringLiteral("Inhibited"));
  if (it != changed.end())
    inhibited_ = it->toBool();
  else if (invalidated.contains(QStringLiteral("Inhibited")))
    Refresh();
}

}  // namespace platform
