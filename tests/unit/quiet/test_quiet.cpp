// The desktop's "do not disturb" as the rest engine asks for it: GNOME's
// show-banners switch and a notification service's Inhibited property.
// GLib's headers first: they use names the toolkit defines as macros.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>

#include "platform/quiet/DoNotDisturb.h"
#include "support/PrivateBus.h"
#include "support/Pump.h"

using platform::DesktopDoNotDisturb;

namespace {

PrivateBus g_bus;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification service with the Inhibited property (as Plasma's), on a
// connection of its own.
class Service : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  Q_PROPERTY(bool Inhibited READ Inhibited)
 public:
  bool inhibited = false;
  bool Inhibited() const { return inhibited; }
  // Changes the property; tells the bus when announce is set.
  void Set(QDBusConnection bus, bool on, bool announce) {
    inhibited = on;
    if (!announce) return;
    QDBusMessage changed =
        QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    changed << kService << QVariantMap{{QStringLiteral("Inhibited"), on}} << QStringList{};
    bus.send(changed);
  }
};

// Pumps events until the condition holds or a limit that only catches a hang.

class DoNotDisturbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_bus.Start(); }
  static void TearDownTestSuite() {
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    g_bus.Stop();
  }
  static QDBusConnection Client() {
    return QDBusConnection::connectToBus(g_bus.address, QStringLiteral("client"));
  }
  static QDBusConnection ServiceBus() {
    return QDBusConnection::connectToBus(g_bus.address, QStringLiteral("service"));
  }
  void Publish(Service& s) {
    QDBusConnection bus = ServiceBus();
    ASSERT_TRUE(bus.registerObject(kPath, &s, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus.registerService(kService));
  }
  void TearDown() override {
    ServiceBus().unregisterService(kService);
    ServiceBus().unregisterObject(kPath);
  }
};

TEST_F(DoNotDisturbTest, NoServiceMeansNothingHeldBack) {
  DesktopDoNotDisturb dnd(Client(), false);
  EXPECT_FALSE(dnd.DoNotDisturb());
  // The answer (an error: nobody there) comes and changes nothing.
  ASSERT_TRUE(PumpUntil([&] { return !dnd.Asking(); })) << "the answer never came";
  EXPECT_FALSE(dnd.DoNotDisturb());
}

// The property is read without waiting: the first question may not know it
// yet, every later one does; an announced change is taken at once, an
// unannounced one at the next question after that.
TEST_F(DoNotDisturbTest, FollowsTheServicesInhibitedProperty) {
  Service service;
  service.inhibited = true;
  Publish(service);
  DesktopDoNotDisturb dnd(Client(), false);
  ASSERT_TRUE(PumpUntil([&] { return dnd.Inhibited(); })) << "the first answer never came";
  EXPECT_TRUE(dnd.DoNotDisturb());

  service.Set(ServiceBus(), false, true);
  ASSERT_TRUE(PumpUntil([&] { return !dnd.Inhibited(); })) << "the announced change was missed";
  EXPECT_FALSE(dnd.DoNotDisturb());

  service.Set(ServiceBus(), true, false);
  ASSERT_TRUE(PumpUntil([&] {
    dnd.DoNotDisturb();  // each question renews the kept answer
    return dnd.Inhibited();
  })) << "the unannounced change was never read";
}

// GNOME keeps its switch in the settings store; other desktops' settings are
// not looked at. A memory store stands in for dconf.
TEST_F(DoNotDisturbTest, GnomeShowBannersOffIsDoNotDisturb) {
  // Before the process's first use of the settings store; never the user's dconf.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      schemas ? g_settings_schema_source_lookup(schemas, "org.gnome.desktop.notifications", TRUE)
              : nullptr;
  ASSERT_NE(schema, nullptr) << "gsettings-desktop-schemas is not installed";
  g_settings_schema_unref(schema);
  GSettings* settings = g_settings_new("org.gnome.desktop.notifications");
  g_settings_set_boolean(settings, "show-banners", FALSE);

  DesktopDoNotDisturb gnome(Client(), true);
  DesktopDoNotDisturb other(Client(), false);
  EXPECT_TRUE(gnome.DoNotDisturb());
  EXPECT_FALSE(other.DoNotDisturb());
  g_settings_set_boolean(settings, "show-banners", TRUE);
  EXPECT_FALSE(gnome.DoNotDisturb());
  g_object_unref(settings);
}

}  // namespace

#include "test_quiet.moc"
