// What any process on the session bus can send us: calls to the exported menu
// (each answered, bounded, and clicks not piling up) and the notification
// service's signals (taken only from the service).
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMenu>
#include <cstdio>

#include "platform/notify/DBusMenu.h"
#include "platform/notify/DesktopNotifications.h"
#include "support/PrivateBus.h"
#include "support/Pump.h"

using namespace platform;

namespace {

PrivateBus g_bus;

// A caller on a connection of its own.
QDBusConnection Peer(const char* name) {
  return QDBusConnection::connectToBus(g_bus.address, QString::fromLatin1(name));
}

// A call whose answer is awaited by the one event pump: the wait ends at the
// limit whatever Qt's own waiting modes do.
QDBusMessage CallAndWait(QDBusConnection from, const QDBusMessage& m, int limitMs = 5000) {
  QDBusPendingCall call = from.asyncCall(m, limitMs);
  if (!PumpUntil([&] { return call.isFinished(); }, limitMs + 1000))
    return QDBusMessage::createError(QStringLiteral("test.NoAnswer"),
                                     QStringLiteral("no answer in time"));
  return call.reply();
}

class DBusSurface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(g_bus.Start().toStdString(), ""); }
  static void TearDownTestSuite() {
    for (const char* name : {"caller", "menu", "service", "service2", "intruder"})
      QDBusConnection::disconnectFromBus(QString::fromLatin1(name));
    g_bus.Stop();
  }
};

// The tray menu exported on a connection of its own, as the item does.
class MenuTest : public DBusSurface {
 protected:
  void SetUp() override {
    help = menu.addAction(QStringLiteral("帮助"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("退出"));
    QObject::connect(help, &QAction::triggered, [this] { ++helps; });
    exporter = std::make_unique<DBusMenuExporter>(Peer("menu"), QStringLiteral("/MenuBar"), &menu);
  }
  QDBusMessage Call(const QString& method, const QList<QVariant>& args) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(Peer("menu").baseService(), QStringLiteral("/MenuBar"),
                                       QStringLiteral("com.canonical.dbusmenu"), method);
    m.setArguments(args);
    return CallAndWait(Peer("caller"), m);
  }
  // The ids of the top entries, from the layout as a host reads it.
  QList<int> Ids() {
    const QDBusMessage r = Call(QStringLiteral("GetLayout"), {0, 1, QStringList{}});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    QList<int> ids;
    const QDBusArgument layout = r.arguments().value(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap props;
    layout.beginStructure();
    layout >> id >> props;
    layout.beginArray();
    while (!layout.atEnd()) {
      QDBusVariant v;
      layout >> v;
      const QDBusArgument child = v.variant().value<QDBusArgument>();
      child.beginStructure();
      child >> id >> props;
      child.endStructure();
      ids << id;
    }
    layout.endArray();
    layout.endStructure();
    return ids;
  }

  QMenu menu;
  QAction* help = nullptr;
  int helps = 0;
  std::unique_ptr<DBusMenuExporter> exporter;
};

}  // namespace

// One event of EventGroup as a host sends it: (id, event, data, timestamp).
struct HostEvent {
  int id = 0;
  QString eventId;
};
Q_DECLARE_METATYPE(HostEvent)

QDBusArgument& operator<<(QDBusArgument& a, const HostEvent& e) {
  a.beginStructure();
  a << e.id << e.eventId << QDBusVariant(QVariant(0)) << 0u;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, HostEvent& e) {
  QDBusVariant data;
  uint timestamp = 0;
  a.beginStructure();
  a >> e.id >> e.eventId >> data >> timestamp;
  a.endStructure();
  return a;
}

namespace {

QVariant Events(const QList<int>& ids, const char* eventId) {
  static const bool registered =
      (qDBusRegisterMetaType<HostEvent>(), qDBusRegisterMetaType<QList<HostEvent>>(), true);
  (void)registered;
  QList<HostEvent> events;
  for (int id : ids) events << HostEvent{id, QString::fromLatin1(eventId)};
  return QVariant::fromValue(events);
}

// A request may cost ids x names on the user-interface thread: one beyond the
// bounds is refused with an error at once, one within them is served.
TEST_F(MenuTest, OversizedRequestsAreRefusedWithAnError) {
  const QList<int> ids = Ids();
  ASSERT_EQ(ids.size(), 3);
  QList<int> manyIds;
  QStringList manyNames;
  for (int i = 0; i < 20000; ++i) {
    manyIds << ids[i % 3];
    manyNames << QStringLiteral("name%1").arg(i);
  }
  struct Case {
    const char* name;
    QString method;
    QList<QVariant> args;
    bool refused;
  } cases[] = {
      {"20,000 ids x 20,000 names",
       QStringLiteral("GetGroupProperties"),
       {QVariant::fromValue(manyIds), manyNames},
       true},
      {"20,000 ids",
       QStringLiteral("GetGroupProperties"),
       {QVariant::fromValue(manyIds), QStringList{QStringLiteral("label")}},
       true},
      {"the menu's ids",
       QStringLiteral("GetGroupProperties"),
       {QVariant::fromValue(ids), QStringList{QStringLiteral("label")}},
       false},
      {"layout with 20,000 names", QStringLiteral("GetLayout"), {0, -1, manyNames}, true},
      {"20,000 events", QStringLiteral("EventGroup"), {Events(manyIds, "hovered")}, true},
      {"20,000 ids to show",
       QStringLiteral("AboutToShowGroup"),
       {QVariant::fromValue(manyIds)},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QElapsedTimer t;
    t.start();
    const QDBusMessage r = Call(c.method, c.args);
    std::printf("%s: answered in %lld ms\n", c.name, static_cast<long long>(t.elapsed()));
    if (c.refused) {
      EXPECT_EQ(r.errorName().toStdString(),
                QDBusError::errorString(QDBusError::LimitsExceeded).toStdString());
    } else {
      EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    }
  }
  EXPECT_EQ(helps, 0);
}

// Every call is answered: a wrong id or property with an error, not silence
// that leaves the caller waiting out its timeout.
TEST_F(MenuTest, GetPropertyAlwaysAnswers) {
  const QList<int> ids = Ids();
  ASSERT_EQ(ids.size(), 3);
  struct Case {
    int id;
    const char* property;
    QVariant value;  // invalid: an error
  } cases[] = {
      {ids[0], "label", QStringLiteral("帮助")},
      {ids[0], "enabled", true},  // not carried: its default
      {ids[1], "type", QStringLiteral("separator")},
      {0, "children-display", QStringLiteral("submenu")},
      {ids[0], "no-such-property", QVariant()},
      {4242, "label", QVariant()},
      {-1, "label", QVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.property);
    const QDBusMessage r =
        Call(QStringLiteral("GetProperty"), {c.id, QString::fromLatin1(c.property)});
    if (c.value.isValid()) {
      ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
      EXPECT_EQ(r.arguments().value(0).value<QDBusVariant>().variant(), c.value);
    } else {
      EXPECT_EQ(r.errorName().toStdString(),
                QDBusError::errorString(QDBusError::InvalidArgs).toStdString());
    }
  }
  // An unknown parent of a layout, too.
  EXPECT_EQ(Call(QStringLiteral("GetLayout"), {4242, -1, QStringList{}}).errorName().toStdString(),
            QDBusError::errorString(QDBusError::InvalidArgs).toStdString());
}

// One call carrying 20 clicks on "帮助" opens the help page once, as repeated
// activations of the icon count once.
TEST_F(MenuTest, FloodOfClickedEventsTriggersOnce) {
  const QList<int> ids = Ids();
  ASSERT_EQ(ids.size(), 3);
  const QDBusMessage r =
      Call(QStringLiteral("EventGroup"), {Events(QList<int>(20, ids[0]), "clicked")});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return helps > 0; }));
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(helps, 1);
}

// ActionInvoked and NotificationClosed count only when the owner of
// org.freedesktop.Notifications sends them, also after the service restarted
// under a new unique name.
TEST_F(DBusSurface, NotificationSignalsOnlyFromTheService) {
  const QString name = QStringLiteral("org.freedesktop.Notifications");
  const QString path = QStringLiteral("/org/freedesktop/Notifications");
  QDBusConnection service = Peer("service");
  ASSERT_TRUE(service.registerService(name));
  DesktopNotifications notifications;
  ASSERT_TRUE(notifications.Connected());
  QList<uint> clicked, closed;
  notifications.OnClicked = [&](uint id) { clicked << id; };
  notifications.OnClosed = [&](uint id, uint) { closed << id; };
  auto emitFrom = [&](QDBusConnection from, uint id) {
    QDBusMessage a = QDBusMessage::createSignal(path, name, QStringLiteral("ActionInvoked"));
    a << id << QStringLiteral("default");
    QDBusMessage c = QDBusMessage::createSignal(path, name, QStringLiteral("NotificationClosed"));
    c << id << 2u;
    ASSERT_TRUE(from.send(a) && from.send(c));
    // A round trip to our connection after the signals: they have arrived by then.
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), QStringLiteral("/"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    CallAndWait(from, ping);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  };
  // A call to the bus on our connection: the bus has our match rules by then.
  CallAndWait(QDBusConnection::sessionBus(),
              QDBusMessage::createMethodCall(
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));

  emitFrom(Peer("intruder"), 1);
  emitFrom(service, 2);
  EXPECT_TRUE(PumpUntil([&] { return clicked.contains(2u) && closed.contains(2u); }));

  // The service restarts under a new unique name: it is still heard, and the
  // old owner is not.
  ASSERT_TRUE(service.unregisterService(name));
  QDBusConnection restarted = Peer("service2");
  ASSERT_TRUE(restarted.registerService(name));
  emitFrom(service, 3);
  emitFrom(restarted, 4);
  EXPECT_TRUE(PumpUntil([&] { return clicked.contains(4u) && closed.contains(4u); }));
  EXPECT_EQ(clicked, (QList<uint>{2, 4}));
  EXPECT_EQ(closed, (QList<uint>{2, 4}));
}

}  // namespace
