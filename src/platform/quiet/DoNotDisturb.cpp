// GLib's headers first: they use names the toolkit defines as macros.
#include <gio/gio.h>

#include "platform/quiet/DoNotDisturb.h"

#include <dlfcn.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <type_traits>

namespace platform {

// GIO is opened when GNOME's setting is first asked for, not linked: linking
// loads it and the libraries it needs at every start, before the tray icon can
// show, while the question comes only when a rest falls due, and only on GNOME.
struct Gio {
  decltype(&g_settings_schema_source_get_default) sourceDefault = nullptr;
  decltype(&g_settings_schema_source_lookup) lookup = nullptr;
  decltype(&g_settings_schema_has_key) hasKey = nullptr;
  decltype(&g_settings_schema_get_key) getKey = nullptr;
  decltype(&g_settings_schema_key_get_value_type) keyType = nullptr;
  decltype(&g_settings_schema_key_unref) keyUnref = nullptr;
  decltype(&g_settings_schema_unref) schemaUnref = nullptr;
  decltype(&g_variant_type_equal) typeEqual = nullptr;
  decltype(&g_settings_new_full) settingsNew = nullptr;
  decltype(&g_settings_get_boolean) getBoolean = nullptr;
  decltype(&g_object_unref) objectUnref = nullptr;
};

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// GIO's entry points, or null when it cannot be loaded (then no setting is
// read, as where the schema is missing).
const Gio* LoadGio() {
  static const Gio* loaded = []() -> const Gio* {
    void* lib = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    static Gio gio;
    const auto get = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      return fn != nullptr;
    };
    if (!get(gio.sourceDefault, "g_settings_schema_source_get_default") ||
        !get(gio.lookup, "g_settings_schema_source_lookup") ||
        !get(gio.hasKey, "g_settings_schema_has_key") ||
        !get(gio.getKey, "g_settings_schema_get_key") ||
        !get(gio.keyType, "g_settings_schema_key_get_value_type") ||
        !get(gio.keyUnref, "g_settings_schema_key_unref") ||
        !get(gio.schemaUnref, "g_settings_schema_unref") ||
        !get(gio.typeEqual, "g_variant_type_equal") ||
        !get(gio.settingsNew, "g_settings_new_full") ||
        !get(gio.getBoolean, "g_settings_get_boolean") || !get(gio.objectUnref, "g_object_unref"))
      return nullptr;  // kept loaded: GLib's types cannot be unloaded
    return &gio;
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
