// GLib's headers first: they use names the toolkit defines as macros.
#include <gio/gio.h>

#include "platform/quiet/DoNotDisturb.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "platform/core/OnFirstUse.h"

namespace platform {

// GIO's entry points: opened when GNOME's setting is first asked for, which
// is when a rest falls due, and only on GNOME.
struct Gio {
  decltype(&g_settings_schema_source_get_default) sourceDefault;
  decltype(&g_settings_schema_source_lookup) lookup;
  decltype(&g_settings_schema_has_key) hasKey;
  decltype(&g_settings_schema_get_key) getKey;
  decltype(&g_settings_schema_key_get_value_type) keyType;
  decltype(&g_settings_schema_key_unref) keyUnref;
  decltype(&g_settings_schema_unref) schemaUnref;
  decltype(&g_variant_type_equal) typeEqual;
  decltype(&g_settings_new_full) settingsNew;
  decltype(&g_settings_get_boolean) getBoolean;
  decltype(&g_object_unref) objectUnref;
};

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Null when GIO cannot be loaded: then no setting is read, as where the
// schema is missing.
const Gio* LoadGio() {
  static const Gio* loaded = []() -> const Gio* {
    static Gio gio;
    const bool complete = LibraryOnFirstUse("libgio-2.0.so.0")
                              .Get(gio.sourceDefault, "g_settings_schema_source_get_default")
                              .Get(gio.lookup, "g_settings_schema_source_lookup")
                              .Get(gio.hasKey, "g_settings_schema_has_key")
                              .Get(gio.getKey, "g_settings_schema_get_key")
                              .Get(gio.keyType, "g_settings_schema_key_get_value_type")
                              .Get(gio.keyUnref, "g_settings_schema_key_unref")
                              .Get(gio.schemaUnref, "g_settings_schema_unref")
                              .Get(gio.typeEqual, "g_variant_type_equal")
                              .Get(gio.settingsNew, "g_settings_new_full")
                              .Get(gio.getBoolean, "g_settings_get_boolean")
                              .Get(gio.objectUnref, "g_object_unref")
                              .Complete();
    return complete ? &gio : nullptr;
  }();
  return loaded;
}

// GNOME's notification settings, when their schema is installed and the key
// is the Boolean it should be (reading a missing key aborts the process).
GSettings* OpenBanners(const Gio& gio) {
  GSettingsSchemaSource* schemas = gio.sourceDefault();
  if (!schemas) return nullptr;
  GSettingsSchema* schema = gio.lookup(schemas, "org.gnome.desktop.notifications", TRUE);
  if (!schema) return nullptr;
  GSettings* settings = nullptr;
  if (gio.hasKey(schema, "show-banners")) {
    GSettingsSchemaKey* key = gio.getKey(schema, "show-banners");
    if (gio.typeEqual(gio.keyType(key), G_VARIANT_TYPE_BOOLEAN))
      settings = gio.settingsNew(schema, nullptr, nullptr);
    gio.keyUnref(key);
  }
  gio.schemaUnref(schema);
  return settings;
}

}  // namespace

DesktopDoNotDisturb::DesktopDoNotDisturb(QDBusConnection bus, bool gnome)
    : bus_(std::move(bus)), gnome_(gnome) {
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
  if (banners_) gio_->objectUnref(banners_);
}

bool DesktopDoNotDisturb::DoNotDisturb() {
  Refresh();  // for the next question
  if (gnome_ && !opened_) {
    opened_ = true;
    gio_ = LoadGio();
    if (gio_) banners_ = OpenBanners(*gio_);
  }
  if (banners_ && !gio_->getBoolean(banners_, "show-banners")) return true;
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
