// The StatusNotifierItem and its exported menu, read and driven as a tray host
// does, over a private session bus.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/notify/NotifyIcon.h"
#include "platform/notify/StatusNotifierItem.h"
#include "unit/tray/PrivateBus.h"

using namespace platform;

namespace {

PrivateBus g_bus;

class SniTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { g_bus.Start(); }
  static void TearDownTestSuite() {
    QDBusConnection::disconnectFromBus(QStringLiteral("host"));
    g_bus.Stop();
  }

  // The host's side: its own connection to the bus.
  QDBusConnection Host() {
    return QDBusConnection::connectToBus(g_bus.address, QStringLiteral("host"));
  }
  QDBusMessage Call(const QString& service, const QString& path, const QString& iface,
                    const QString& method, const QList<QVariant>& args) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    // The item answers on this thread: wait with the event loop running.
    return Host().call(m, QDBus::BlockWithGui, 5000);
  }
  QVariant Property(const QString& service, const QString& path, const QString& iface,
                    const QString& name) {
    const QDBusMessage r = Call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("Get"), {iface, name});
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    return r.arguments().value(0).value<QDBusVariant>().variant();
  }
  QVariant ItemProperty(const StatusNotifierItem& item, const QString& name) {
    return Property(item.ServiceName(), QStringLiteral("/StatusNotifierItem"),
                    QStringLiteral("org.kde.StatusNotifierItem"), name);
  }
  QDBusMessage CallItem(const StatusNotifierItem& item, const QString& method,
                        const QList<QVariant>& args) {
    return Call(item.ServiceName(), QStringLiteral("/StatusNotifierItem"),
                QStringLiteral("org.kde.StatusNotifierItem"), method, args);
  }
  QDBusMessage CallMenu(const StatusNotifierItem& item, const QString& method,
                        const QList<QVariant>& args) {
    return Call(item.ServiceName(), QStringLiteral("/MenuBar"),
                QStringLiteral("com.canonical.dbusmenu"), method, args);
  }
  static void Pump() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

struct Pixmap {
  int w = 0, h = 0;
  QByteArray bytes;
};

std::vector<Pixmap> ReadPixmaps(const QDBusArgument& a) {
  std::vector<Pixmap> out;
  a.beginArray();
  while (!a.atEnd()) {
    Pixmap p;
    a.beginStructure();
    a >> p.w >> p.h >> p.bytes;
    a.endStructure();
    out.push_back(p);
  }
  a.endArray();
  return out;
}

TEST_F(SniTest, AHostReadsThePictureInNetworkOrderTheTooltipAndTheMenu) {
  StatusNotifierItem item(71);
  ASSERT_TRUE(item.Connected());
  QPixmap picture(32, 32);
  picture.fill(QColor(0x12, 0x34, 0x56));
  item.SetIcon(QIcon(picture));
  item.SetToolTip(QStringLiteral("离休息还剩：45 分钟；"));

  const std::vector<Pixmap> pixmaps =
      ReadPixmaps(ItemProperty(item, QStringLiteral("IconPixmap")).value<QDBusArgument>());
  ASSERT_FALSE(pixmaps.empty());
  bool has22 = false;
  for (const Pixmap& p : pixmaps) {
    ASSERT_EQ(p.bytes.size(), p.w * p.h * 4);
    has22 |= p.w == 22 && p.h == 22;
    // A, R, G, B: the protocol's byte order whatever this machine's is.
    EXPECT_EQ(p.bytes.left(4), QByteArray::fromHex("ff123456")) << p.w;
  }
  EXPECT_TRUE(has22);

  const QDBusArgument tip = ItemProperty(item, QStringLiteral("ToolTip")).value<QDBusArgument>();
  QString iconName, title, text;
  tip.beginStructure();
  tip >> iconName;
  ReadPixmaps(tip);
  tip >> title >> text;
  tip.endStructure();
  EXPECT_EQ(title, QStringLiteral("离休息还剩：45 分钟；"));

  EXPECT_EQ(ItemProperty(item, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
  EXPECT_FALSE(ItemProperty(item, QStringLiteral("ItemIsMenu")).toBool());
  // No menu: the host is to ask for ours.
  EXPECT_EQ(ItemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
            QStringLiteral("/NO_DBUSMENU"));
  QMenu menu;
  item.SetMenu(&menu);
  EXPECT_EQ(ItemProperty(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
            QStringLiteral("/MenuBar"));
}

TEST_F(SniTest, TheHostsRequestsComeBackAsMouseMessagesAtItsPosition) {
  StatusNotifierItem item(72);
  std::vector<UINT> events;
  std::optional<QPoint> where;
  int deliveries = 0;
  item.OnMouse = [&](const std::vector<UINT>& e, const QPoint* at) {
    events = e;
    where = at ? std::optional<QPoint>(*at) : std::nullopt;
    ++deliveries;
  };
  struct Case {
    const char* method;
    int x, y;
    std::vector<UINT> events;
    std::optional<QPoint> where;
  };
  const Case cases[] = {
      // One activate per click and no double click: it opens like a double click.
      {"Activate",
       640,
       750,
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
       QPoint(640, 750)},
      {"ContextMenu", 1000, 760, {WM_RBUTTONDOWN, WM_RBUTTONUP}, QPoint(1000, 760)},
      // (0,0): the host knows no position.
      {"ContextMenu", 0, 0, {WM_RBUTTONDOWN, WM_RBUTTONUP}, std::nullopt},
      {"SecondaryActivate", 5, 6, {WM_MBUTTONDOWN, WM_MBUTTONUP}, QPoint(5, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    events.clear();
    // Requests closer together than a hand clicks count once; these are apart.
    QElapsedTimer apart;
    apart.start();
    while (apart.elapsed() < 120) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QDBusMessage r = CallItem(item, QString::fromLatin1(c.method), {c.x, c.y});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(where, c.where);
  }

  // A flood of requests, sent without waiting for answers.
  deliveries = 0;
  QDBusConnection host = Host();
  for (int i = 0; i < 200; ++i) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        item.ServiceName(), QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"));
    m << 10 << 10;
    host.send(m);
  }
  const QDBusMessage last = CallItem(item, QStringLiteral("Activate"), {10, 10});
  ASSERT_EQ(last.type(), QDBusMessage::ReplyMessage);
  EXPECT_GE(deliveries, 1);
  EXPECT_LT(deliveries, 20) << "a flood of requests was passed on one by one";
}

TEST_F(SniTest, TheExportedMenuShowsTheEntriesAndAChosenOneIsTriggered) {
  StatusNotifierItem item(73);
  QMenu menu;
  QAction* show = menu.addAction(QStringLiteral("显示主窗口"));
  menu.addSeparator();
  QAction* marked = menu.addAction(QStringLiteral("E&xit && save_all"));
  QAction* off = menu.addAction(QStringLiteral("关闭的"));
  off->setEnabled(false);
  int shows = 0, offs = 0;
  QObject::connect(show, &QAction::triggered, [&] { ++shows; });
  QObject::connect(off, &QAction::triggered, [&] { ++offs; });
  (void)marked;
  item.SetMenu(&menu);

  QDBusMessage r = CallMenu(item, QStringLiteral("GetLayout"), {0, -1, QStringList{}});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  const uint revision = r.arguments().value(0).toUInt();
  const QDBusArgument layout = r.arguments().value(1).value<QDBusArgument>();
  struct Entry {
    int id;
    QVariantMap props;
  };
  std::vector<Entry> entries;
  int rootId = -1;
  QVariantMap rootProps;
  layout.beginStructure();
  layout >> rootId >> rootProps;
  layout.beginArray();
  while (!layout.atEnd()) {
    QDBusVariant v;
    layout >> v;
    const QDBusArgument child = v.variant().value<QDBusArgument>();
    Entry e;
    child.beginStructure();
    child >> e.id >> e.props;
    child.endStructure();
    entries.push_back(e);
  }
  layout.endArray();
  layout.endStructure();
  EXPECT_EQ(rootId, 0);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].props.value(QStringLiteral("label")).toString(),
            QStringLiteral("显示主窗口"));
  EXPECT_EQ(entries[1].props.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
  // The toolkit's '&' mnemonic is the protocol's '_'; a plain '_' is doubled.
  EXPECT_EQ(entries[2].props.value(QStringLiteral("label")).toString(),
            QStringLiteral("E_xit & save__all"));
  EXPECT_FALSE(entries[3].props.value(QStringLiteral("enabled"), true).toBool());

  r = CallMenu(item, QStringLiteral("Event"),
               {entries[0].id, QStringLiteral("clicked"),
                QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  CallMenu(item, QStringLiteral("Event"),
           {entries[0].id, QStringLiteral("hovered"),
            QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
  CallMenu(item, QStringLiteral("Event"),
           {entries[3].id, QStringLiteral("clicked"),
            QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
  Pump();
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(offs, 0);  // a disabled entry does nothing

  // The menu changes: the host hears of a new layout.
  menu.addAction(QStringLiteral("新的"));
  Pump();
  r = CallMenu(item, QStringLiteral("GetLayout"), {0, -1, QStringList{}});
  EXPECT_GT(r.arguments().value(0).toUInt(), revision);
}

// A layout item as the host reads it, with its children to the depth given.
struct LayoutItem {
  int id = -1;
  QVariantMap props;
  std::vector<LayoutItem> children;
  QString Label() const { return props.value(QStringLiteral("label")).toString(); }
};

LayoutItem ReadLayout(const QDBusArgument& a) {
  LayoutItem item;
  a.beginStructure();
  a >> item.id >> item.props;
  a.beginArray();
  while (!a.atEnd()) {
    QDBusVariant v;
    a >> v;
    item.children.push_back(ReadLayout(v.variant().value<QDBusArgument>()));
  }
  a.endArray();
  a.endStructure();
  return item;
}

// A submenu reaches the host as an entry with children-display "submenu" and
// its entries below it; they can be chosen, hidden and shown again, and an
// entry taken out of the submenu no longer answers to its id.
TEST_F(SniTest, ASubmenuIsExportedWithItsEntriesAndTheyCanBeChosen) {
  StatusNotifierItem item(74);
  QMenu menu;
  menu.addAction(QStringLiteral("重新开始计时"));
  QMenu sub(QStringLiteral("暂停提醒"));
  QAction* half = sub.addAction(QStringLiteral("30 分钟"));
  QAction* tomorrow = sub.addAction(QStringLiteral("直到明天"));
  QAction* opener = menu.addMenu(&sub);
  QAction* resume = menu.addAction(QStringLiteral("继续提醒"));
  resume->setVisible(false);
  int halves = 0, tomorrows = 0;
  QObject::connect(half, &QAction::triggered, [&] { ++halves; });
  QObject::connect(tomorrow, &QAction::triggered, [&] { ++tomorrows; });
  item.SetMenu(&menu);

  QDBusMessage r = CallMenu(item, QStringLiteral("GetLayout"), {0, -1, QStringList{}});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  const uint revision = r.arguments().value(0).toUInt();
  LayoutItem root = ReadLayout(r.arguments().value(1).value<QDBusArgument>());
  ASSERT_EQ(root.children.size(), 3u);
  const LayoutItem pause = root.children[1];
  EXPECT_EQ(pause.Label(), QStringLiteral("暂停提醒"));
  EXPECT_EQ(pause.props.value(QStringLiteral("children-display")).toString(),
            QStringLiteral("submenu"));
  ASSERT_EQ(pause.children.size(), 2u);
  EXPECT_EQ(pause.children[0].Label(), QStringLiteral("30 分钟"));
  EXPECT_EQ(pause.children[1].Label(), QStringLiteral("直到明天"));
  EXPECT_FALSE(root.children[2].props.value(QStringLiteral("visible"), true).toBool());
  EXPECT_FALSE(root.children[0].props.contains(QStringLiteral("children-display")));

  // Depth 1 stops at the submenu's entry; the host then asks for the submenu.
  r = CallMenu(item, QStringLiteral("GetLayout"), {0, 1, QStringList{}});
  EXPECT_TRUE(
      ReadLayout(r.arguments().value(1).value<QDBusArgument>()).children[1].children.empty());
  r = CallMenu(item, QStringLiteral("GetLayout"), {pause.id, -1, QStringList{}});
  const LayoutItem alone = ReadLayout(r.arguments().value(1).value<QDBusArgument>());
  EXPECT_EQ(alone.id, pause.id);
  ASSERT_EQ(alone.children.size(), 2u);
  EXPECT_EQ(alone.children[1].id, pause.children[1].id);

  const auto click = [&](int id) {
    return CallMenu(
        item, QStringLiteral("Event"),
        {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
  };
  ASSERT_EQ(click(pause.children[1].id).type(), QDBusMessage::ReplyMessage);
  click(pause.id);  // the submenu's own entry does nothing
  Pump();
  EXPECT_EQ(tomorrows, 1);
  EXPECT_EQ(halves, 0);

  // Paused: the submenu's entry hides, "继续提醒" shows; the host hears of it.
  opener->setVisible(false);
  resume->setVisible(true);
  Pump();
  r = CallMenu(item, QStringLiteral("GetLayout"), {0, -1, QStringList{}});
  EXPECT_GT(r.arguments().value(0).toUInt(), revision);
  root = ReadLayout(r.arguments().value(1).value<QDBusArgument>());
  EXPECT_FALSE(root.children[1].props.value(QStringLiteral("visible"), true).toBool());
  EXPECT_TRUE(root.children[2].props.value(QStringLiteral("visible"), true).toBool());

  // A change inside the submenu is a change of the menu too.
  const uint before = r.arguments().value(0).toUInt();
  half->setText(QStringLiteral("半小时"));
  Pump();
  r = CallMenu(item, QStringLiteral("GetLayout"), {pause.id, -1, QStringList{}});
  EXPECT_GT(r.arguments().value(0).toUInt(), before);
  EXPECT_EQ(ReadLayout(r.arguments().value(1).value<QDBusArgument>()).children[0].Label(),
            QStringLiteral("半小时"));

  // Taken out of the submenu, an entry is unknown: nothing is triggered.
  sub.removeAction(half);
  Pump();
  click(pause.children[0].id);
  Pump();
  EXPECT_EQ(halves, 0);
}

}  // namespace
