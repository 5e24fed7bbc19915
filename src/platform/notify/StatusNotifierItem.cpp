#include "platform/notify/StatusNotifierItem.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QList>
#include <QtEndian>

namespace platform {

// A picture as the protocol carries it: width, height and ARGB32 pixels in
// network byte order.
struct SniPixmap {
  int width = 0;
  int height = 0;
  QByteArray pixels;
};
using SniPixmaps = QList<SniPixmap>;

// The tooltip: icon name, icon pictures, title, text.
struct SniToolTip {
  QString iconName;
  SniPixmaps pixmaps;
  QString title;
  QString text;
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::SniPixmap)
Q_DECLARE_METATYPE(platform::SniToolTip)

namespace platform {

QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p) {
  a.beginStructure();
  a << p.width << p.height << p.pixels;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p) {
  a.beginStructure();
  a >> p.width >> p.height >> p.pixels;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t) {
  a.beginStructure();
  a << t.iconName << t.pixmaps << t.title << t.text;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t) {
  a.beginStructure();
  a >> t.iconName >> t.pixmaps >> t.title >> t.text;
  a.endStructure();
  return a;
}

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
constexpr int kCallTimeoutMs = 5000;
// After a watcher dropped the item: how long to wait before registering again,
// and how often at most for one watcher.
constexpr int kRetryMs = 1000;
constexpr int kMaxRetries = 3;

SniPixmaps Pixmaps(const QIcon& icon) {
  SniPixmaps out;
  if (icon.isNull()) return out;
  for (int size : {16, 22, 24, 32, 48}) {
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) continue;
    SniPixmap p;
    p.width = image.width();
    p.height = image.height();
    p.pixels.resize(static_cast<qsizetype>(p.width) * p.height * 4);
    auto* dest = reinterpret_cast<quint32*>(p.pixels.data());
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) *dest++ = qToBigEndian(line[x]);
    }
    out << p;
  }
  return out;
}

}  // namespace

// The item's interface on the bus. A host reads the properties and calls the
// methods; the New... signals tell it to read again.
class StatusNotifierAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconThemePath READ Empty)
  Q_PROPERTY(QString IconName READ Empty)
  Q_PROPERTY(platform::SniPixmaps IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ Empty)
  Q_PROPERTY(platform::SniPixmaps OverlayIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionIconName READ Empty)
  Q_PROPERTY(platform::SniPixmaps AttentionIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ Empty)
  Q_PROPERTY(platform::SniToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)

 public:
  explicit StatusNotifierAdaptor(StatusNotifierItem* item)
      : QDBusAbstractAdaptor(item), item_(item) {
    setAutoRelaySignals(false);
  }

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return QCoreApplication::applicationName(); }
  QString Title() const {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Talvenor") : name;
  }
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  QString Empty() const { return QString(); }
  SniPixmaps IconPixmap() const { return pixmaps_; }
  SniPixmaps NoPixmaps() const { return {}; }
  SniToolTip ToolTip() const {
    SniToolTip t;
    t.title = item_->toolTip_;
    return t;
  }
  // A click activates; the menu is the exported one, or else the host asks
  // for ours with ContextMenu.
  bool ItemIsMenu() const { return false; }
  QDBusObjectPath Menu() const {
    return QDBusObjectPath(item_->menu_ ? item_->menu_->Path() : QStringLiteral("/NO_DBUSMENU"));
  }

  void IconChanged() { pixmaps_ = Pixmaps(item_->icon_); }

 public slots:
  void Activate(int x, int y) { item_->Requested(StatusNotifierItem::kActivate, x, y); }
  void SecondaryActivate(int x, int y) { item_->Requested(StatusNotifierItem::kSecondary, x, y); }
  void ContextMenu(int x, int y) { item_->Requested(StatusNotifierItem::kContext, x, y); }
  void Scroll(int, const QString&) {}

 signals:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  StatusNotifierItem* item_;
  SniPixmaps pixmaps_;
};

StatusNotifierItem::StatusNotifierItem(unsigned serial)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("talvenor-sni-%1").arg(serial))),
      service_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(serial)) {
  static const bool registered = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    return true;
  }();
  (void)registered;
  adaptor_ = new StatusNotifierAdaptor(this);
  retry_.setSingleShot(true);
  retry_.setInterval(kRetryMs);
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (registeredWith_.isEmpty() && !registering_) Register();
  });
  if (!bus_.isConnected()) return;
  bus_.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors);
  bus_.registerService(service_);
  auto* owner =
      new QDBusServiceWatcher(kWatcher, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
          &StatusNotifierItem::WatcherOwnerChanged);
  bus_.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierItemUnregistered"),
               this, SLOT(ItemUnregistered(QString)));
}

StatusNotifierItem::~StatusNotifierItem() {
  menu_.reset();
  if (bus_.isConnected()) {
    bus_.unregisterObject(kItemPath);
    bus_.unregisterService(service_);
  }
  QDBusConnection::disconnectFromBus(bus_.name());
}

bool StatusNotifierItem::Connected() const {
  return bus_.isConnected();
}

void StatusNotifierItem::Dock() {
  if (!bus_.isConnected() || registering_ || !registeredWith_.isEmpty()) return;
  Register();
}

void StatusNotifierItem::Register() {
  QDBusMessage msg = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kWatcher,
                                                    QStringLiteral("RegisterStatusNotifierItem"));
  msg << service_;
  registering_ = true;
  const unsigned round = ++round_;
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(msg, kCallTimeoutMs), this);
  connect(
      call, &QDBusPendingCallWatcher::finished, this, [this, round](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (round != round_) return;
        registering_ = false;
        // The reply comes from the watcher's unique name. No watcher: the
        // next Dock or the next owner of the name registers the item.
        const QDBusMessage reply = w->reply();
        registeredWith_ = reply.type() == QDBusMessage::ReplyMessage ? reply.service() : QString();
      });
}

void StatusNotifierItem::WatcherOwnerChanged(const QString&, const QString&, const QString& now) {
  ++round_;  // an answer of the watcher that went no longer counts
  registering_ = false;
  registeredWith_.clear();
  retries_ = 0;
  retry_.stop();
  if (!now.isEmpty()) Register();
}

bool StatusNotifierItem::IsOurs(const QString& name) const {
  // Watchers name an item by the name it registered, or by its unique name,
  // either followed by the object's path.
  const QString bus = name.section(QLatin1Char('/'), 0, 0);
  return bus == service_ || bus == bus_.baseService();
}

void StatusNotifierItem::ItemUnregistered(const QString& name) {
  // The item's end is the watcher's to tell only while the item is there.
  if (registeredWith_.isEmpty() || !IsOurs(name)) return;
  registeredWith_.clear();
  if (retries_ >= kMaxRetries) return;
  ++retries_;
  retry_.start();
}

void StatusNotifierItem::SetIcon(const QIcon& icon) {
  if (icon.cacheKey() == icon_.cacheKey() && !adaptor_->IconPixmap().isEmpty()) return;
  icon_ = icon;
  adaptor_->IconChanged();
  emit adaptor_->NewIcon();
}

void StatusNotifierItem::SetToolTip(const QString& text) {
  if (text == toolTip_) return;
  toolTip_ = text;
  emit adaptor_->NewToolTip();
}

void StatusNotifierItem::SetMenu(QMenu* menu) {
  if (menu == (menu_ ? menu_->Menu() : nullptr)) return;
  menu_.reset();
  if (menu) menu_ = std::make_unique<DBusMenuExporter>(bus_, QStringLiteral("/MenuBar"), menu);
}

void StatusNotifierItem::Requested(Request r, int x, int y) {
  // Closer together than any two clicks of a hand.
  constexpr qint64 kRepeatMs = 100;
  if (last_[r].isValid() && last_[r].elapsed() < kRepeatMs) return;
  last_[r].start();
  const QPoint where(x, y);
  // (0,0) is what hosts send when they know no position.
  const QPoint* at = where.isNull() ? nullptr : &where;
  switch (r) {
    case kActivate:
      Mouse({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, at);
      break;
    case kContext:
      Mouse({WM_RBUTTONDOWN, WM_RBUTTONUP}, at);
      break;
    case kSecondary:
      Mouse({WM_MBUTTONDOWN, WM_MBUTTONUP}, at);
      break;
    default:
      break;
  }
}

}  // namespace platform

#include "StatusNotifierItem.moc"
