#include "platform/notify/NotifyIcon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/MessageWindow.h"
#include "platform/core/ServiceSlot.h"
#include "platform/notify/BalloonPopup.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/notify/StatusNotifierItem.h"
#include "platform/notify/TrayHostWatcher.h"
#include "platform/notify/XEmbedTrayIcon.h"

namespace platform {

std::size_t CopyUtf8(char* dest, std::size_t size, const QByteArray& utf8) {
  if (!dest || size == 0) return 0;
  std::size_t n = static_cast<std::size_t>(utf8.size());
  if (n > size - 1) {
    n = size - 1;
    // utf8[n] is the first byte left out; if it continues a character, that
    // character started inside the field and is left out whole.
    while (n > 0 && (static_cast<unsigned char>(utf8[static_cast<qsizetype>(n)]) & 0xC0) == 0x80)
      --n;
  }
  std::memcpy(dest, utf8.constData(), n);
  dest[n] = '\0';
  return n;
}

std::size_t CopyUtf8(char* dest, std::size_t size, const QString& text) {
  return CopyUtf8(dest, size, text.toUtf8());
}

namespace {

// A registered-message number, as the shell's broadcast would have.
constexpr UINT kTaskbarCreated = 0xC0A0;
// How long a new icon waits for the session bus to tell whether a
// StatusNotifierItem host is there before it takes the other way.
constexpr int kChoiceWaitMs = 1500;

// Which way icons reach the desktop's tray. This is the one place where it is
// decided; a host that appears later makes the icons come here again.
TrayWay::Kind ChooseWay(TrayHostWatcher::Sni sni, bool x11) {
  // Hosts that speak StatusNotifierItem prefer it (the Xfce panel speaks both
  // ways), and only that way tells where the user clicked.
  if (sni == TrayHostWatcher::Sni::Present) return TrayWay::Kind::StatusNotifier;
  // On X, Qt docks its icon in an XEmbed host now or whenever one appears. Qt
  // first asks the session bus for a StatusNotifierItem host, blocking: only
  // once that is known to answer.
  if (x11 && sni == TrayHostWatcher::Sni::Absent) return TrayWay::Kind::XEmbed;
  // Nothing can dock now: balloons still reach the user as notifications.
  return TrayWay::Kind::None;
}

// The real notification area. Each icon reaches the tray by one way (see
// ChooseWay); balloons go to the tray where it shows them, else to the
// desktop's notification service, else to our own popup.
class QtNotifyIconService : public NotifyIconService, public QObject {
 public:
  ~QtNotifyIconService() override {
    if (!qApp) {
      // Too late to take tray icons down without a display: let them go.
      for (auto& [key, entry] : icons_) (void)entry->way.release();
      return;
    }
    for (auto& [key, entry] : icons_) CloseBalloon(*entry, false);
    icons_.clear();
    EndSession();
  }

  bool ShellNotifyIcon(DWORD message, const NOTIFYICONDATAA& d) override {
    if (!qApp) return false;
    const Key key{d.hWnd, d.uID};
    auto it = icons_.find(key);
    switch (message) {
      case NIM_ADD: {
        if (it == icons_.end()) {
          auto entry = std::make_unique<Entry>();
          entry->window = d.hWnd;
          entry->id = d.uID;
          entry->serialOnBus = ++itemSerial_;
          it = icons_.emplace(key, std::move(entry)).first;
          StartSession();
        }
        Entry& e = *it->second;
        Apply(e, d, true);
        Dock(e);
        return true;
      }
      case NIM_MODIFY:
        if (it == icons_.end()) return false;
        Apply(*it->second, d, false);
        return true;
      case NIM_DELETE:
        if (it == icons_.end()) return false;
        CloseBalloon(*it->second, true);
        if (it->second->closing && session_) session_->bus.Close(it->second->closing);
        icons_.erase(it);
        if (icons_.empty()) EndSession();
        return true;
      case NIM_SETVERSION:
        if (it == icons_.end()) return false;
        it->second->version = d.uVersion();
        return true;
      default:
        return false;
    }
  }

  UINT TaskbarCreatedMessage() override { return kTaskbarCreated; }

  void SetMenu(HWND window, UINT id, QMenu* menu) override {
    Entry* e = Find({window, id});
    if (!e) return;
    e->menu = menu;
    if (e->way) e->way->SetMenu(menu);
  }

  bool EventPosition(HWND window, UINT id, QPoint& pos) override {
    auto it = icons_.find({window, id});
    if (it == icons_.end() || !it->second->hasWhere) return false;
    pos = it->second->where;
    return true;
  }

 private:
  using Key = std::pair<HWND, UINT>;
  enum class Balloon { None, Waiting, Tray, Bus, Popup };
  struct Pending {
    QString title, text;
    int kind = 0, ms = 0;
  };

  struct Entry {
    HWND window = 0;
    UINT id = 0;
    UINT callback = 0;
    UINT version = 0;
    QIcon icon;
    QString tip;
    std::unique_ptr<TrayWay> way;
    bool waiting = false;      // for the choice of way, holding its balloons
    bool undecided = false;    // docked nowhere until the bus answers
    unsigned serialOnBus = 0;  // its bus name stays the same whichever way it went
    QPoint where;              // where the host said the latest mouse event was
    bool hasWhere = false;
    Balloon balloon = Balloon::None;
    unsigned serial = 0;  // counts balloons, so late answers of old ones are dropped
    uint busId = 0;
    uint closing = 0;  // a cleared notification that the next balloon may replace
    Pending pending;   // a balloon that waits for the choice of way
    QPointer<BalloonPopup> popup;
    QPointer<QMenu> menu;
  };

  Entry* Find(const Key& key) {
    auto it = icons_.find(key);
    return it == icons_.end() ? nullptr : it->second.get();
  }

  void Apply(Entry& e, const NOTIFYICONDATAA& d, bool adding) {
    if (d.uFlags & NIF_MESSAGE) e.callback = d.uCallbackMessage;
    if (d.uFlags & NIF_ICON) {
      e.icon = d.hIcon;
      if (e.way) e.way->SetIcon(e.icon);
    }
    if (d.uFlags & NIF_TIP) {
      e.tip = FieldText(d.szTip);
      if (e.way) e.way->SetToolTip(e.tip);
    }
    (void)adding;
    if (d.uFlags & NIF_INFO) {
      const QString text = FieldText(d.szInfo);
      uint replaces = 0;
      CloseBalloon(e, true, &replaces);
      if (!text.isEmpty())
        ShowBalloon(e, FieldText(d.szInfoTitle), text,
                    static_cast<int>(d.dwInfoFlags & NIIF_ICON_MASK),
                    d.uTimeout > 0 ? static_cast<int>(d.uTimeout) : 10000, replaces);
      else if (replaces)
        CloseSoon(e, replaces);
    }
  }

  // A balloon is cleared right before the next one is shown: the notification
  // is closed only if no new one comes in this turn of the event loop to take
  // its place.
  void CloseSoon(Entry& e, uint busId) {
    if (e.closing && session_) session_->bus.Close(e.closing);
    e.closing = busId;
    const Key key{e.window, e.id};
    QTimer::singleShot(0, this, [this, key, busId] {
      Entry* en = Find(key);
      if (en && en->closing != busId) return;  // taken over by a new balloon
      if (en) en->closing = 0;
      if (session_) session_->bus.Close(busId);
    });
  }

  // Puts the icon on the way chosen now, or waits for the bus to answer.
  void Dock(Entry& e, bool choiceTimedOut = false) {
    TrayHostWatcher::Sni sni = session_->watcher.SniHost();
    if (!HasDesktop()) sni = TrayHostWatcher::Sni::Absent;  // nothing there to ask
    if (sni == TrayHostWatcher::Sni::Unknown && !choiceTimedOut) {
      e.waiting = true;
      if (!choiceWait_.isActive()) choiceWait_.start(kChoiceWaitMs);
      return;
    }
    const TrayWay::Kind kind =
        ChooseWay(sni, QGuiApplication::platformName() == QLatin1String("xcb"));
    e.waiting = false;
    // Docked nowhere until the bus answers; the answer docks it again.
    e.undecided = sni == TrayHostWatcher::Sni::Unknown || sni == TrayHostWatcher::Sni::Hung;
    if (!e.way || e.way->WayKind() != kind) {
      if (e.balloon == Balloon::Tray) CloseBalloon(e, true);
      e.way = MakeWay(kind, e);
      e.hasWhere = false;
    }
    if (e.way) e.way->Dock();
    if (e.balloon == Balloon::Waiting) {
      const Pending p = e.pending;
      e.balloon = Balloon::None;
      ShowBalloon(e, p.title, p.text, p.kind, p.ms, 0);
    }
  }

  void DockWaiting(bool timedOut) {
    std::vector<Key> keys;
    for (auto& [key, e] : icons_)
      if (e->waiting || e->undecided) keys.push_back(key);
    for (const Key& key : keys)
      if (Entry* e = Find(key)) Dock(*e, timedOut);
  }

  std::unique_ptr<TrayWay> MakeWay(TrayWay::Kind kind, Entry& e) {
    std::unique_ptr<TrayWay> way;
    switch (kind) {
      case TrayWay::Kind::StatusNotifier:
        way = std::make_unique<StatusNotifierItem>(e.serialOnBus);
        break;
      case TrayWay::Kind::XEmbed:
        way = std::make_unique<XEmbedTrayIcon>();
        break;
      case TrayWay::Kind::None:
        return nullptr;
    }
    const Key key{e.window, e.id};
    way->OnMouse = [this, key](const std::vector<UINT>& events, const QPoint* where) {
      Entry* en = Find(key);
      if (!en) return;
      en->hasWhere = where != nullptr;
      if (where) en->where = *where;
      for (UINT event : events) Post(*en, event);
    };
    way->OnBalloonEvent = [this, key](UINT event) {
      Entry* en = Find(key);
      if (!en || en->balloon != Balloon::Tray) return;
      if (event == NIN_BALLOONSHOW)
        Post(*en, event);
      else
        BalloonEnded(*en, event);
    };
    way->SetIcon(e.icon);
    way->SetToolTip(e.tip);
    way->SetMenu(e.menu);
    return way;
  }

  void Post(const Entry& e, UINT event) {
    if (e.callback) PostMessage(e.window, e.callback, e.id, static_cast<LPARAM>(event));
  }

  // replaces: a notification still shown that the new one takes the place of.
  void ShowBalloon(Entry& e, const QString& title, const QString& text, int kind, int ms,
                   uint replaces) {
    const unsigned serial = ++e.serial;
    if (!replaces) std::swap(replaces, e.closing);
    if (e.waiting) {
      if (replaces && session_) session_->bus.Close(replaces);
      e.balloon = Balloon::Waiting;
      e.pending = {title, text, kind, ms};
      return;
    }
    if (e.way && e.way->CanShowBalloon()) {
      if (replaces && session_) session_->bus.Close(replaces);
      e.balloon = Balloon::Tray;
      e.way->ShowBalloon(title, text, kind, ms);
      return;
    }
    if (session_ && session_->bus.Connected() && HasDesktop()) {
      // Until the service answers, the balloon counts as on its way there.
      e.balloon = Balloon::Bus;
      const Key key{e.window, e.id};
      using Outcome = DesktopNotifications::Outcome;
      session_->bus.Notify(
          title, text, kind, ms, replaces,
          [this, key, serial, title, text, kind, ms, replaces](Outcome outcome, uint id) {
            const bool ok = outcome == Outcome::Shown;
            Entry* en = Find(key);
            if (!en) {
              if (ok && session_) session_->bus.Close(id);
              return;
            }
            if (en->serial != serial || en->balloon != Balloon::Bus) {
              if (ok && session_) session_->bus.Close(id);  // replaced or cleared meanwhile
              return;
            }
            switch (outcome) {
              case Outcome::Shown:
                en->busId = id;
                Post(*en, NIN_BALLOONSHOW);
                break;
              case Outcome::Refused:
                // The service is there and said no: a popup of ours would show
                // the text a second time beside its notification. The one it
                // would have replaced is still shown.
                en->busId = replaces;
                if (!replaces) en->balloon = Balloon::None;
                break;
              case Outcome::Absent:
                ShowPopup(*en, title, text, kind, ms);
                break;
            }
          });
      return;
    }
    if (replaces && session_) session_->bus.Close(replaces);
    ShowPopup(e, title, text, kind, ms);
  }

  // A program drawn offscreen (tests) has no desktop to tell anything.
  static bool HasDesktop() {
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
  }

  void ShowPopup(Entry& e, const QString& title, const QString& text, int kind, int ms) {
    auto* popup = new BalloonPopup(title, text, kind, ms);
    const Key key{e.window, e.id};
    popup->OnClick = [this, key] {
      if (Entry* en = Find(key)) BalloonEnded(*en, NIN_BALLOONUSERCLICK);
    };
    popup->OnTimeout = [this, key] {
      if (Entry* en = Find(key)) BalloonEnded(*en, NIN_BALLOONTIMEOUT);
    };
    e.balloon = Balloon::Popup;
    e.popup = popup;
    popup->ShowNearCorner();
    Post(e, NIN_BALLOONSHOW);
  }

  // The balloon ended by itself (timeout) or by the user (click).
  void BalloonEnded(Entry& e, UINT event) {
    e.balloon = Balloon::None;
    e.busId = 0;
    e.popup = nullptr;
    Post(e, event);
  }

  // Takes a shown balloon away (a new one replaces it, or the icon goes). A
  // notification that a new one may replace in place is handed back in
  // keepBus instead of being closed.
  void CloseBalloon(Entry& e, bool notify, uint* keepBus = nullptr) {
    const Balloon was = e.balloon;
    e.balloon = Balloon::None;
    switch (was) {
      case Balloon::None:
        return;
      case Balloon::Waiting:
        return;  // it was never shown
      case Balloon::Tray:
        if (e.way) e.way->CloseBalloon();
        break;
      case Balloon::Bus:
        if (keepBus && e.busId) {
          *keepBus = e.busId;
        } else if (e.busId && session_) {
          session_->bus.Close(e.busId);
        }
        e.busId = 0;
        break;
      case Balloon::Popup:
        if (e.popup) e.popup->Dismiss();
        e.popup = nullptr;
        break;
    }
    if (notify) Post(e, NIN_BALLOONHIDE);
  }

  Entry* FindBus(uint id) {
    if (id == 0) return nullptr;
    for (auto& [key, e] : icons_)
      if (e->balloon == Balloon::Bus && e->busId == id) return e.get();
    return nullptr;
  }

  void BusClosed(uint id, uint reason) {
    if (Entry* e = FindBus(id))
      BalloonEnded(*e, reason == 3 ? NIN_BALLOONHIDE : NIN_BALLOONTIMEOUT);
  }

  void BusClicked(uint id) {
    if (Entry* e = FindBus(id)) BalloonEnded(*e, NIN_BALLOONUSERCLICK);
  }

  // Every window with an icon hears that a tray host is there now.
  void Broadcast() {
    std::set<HWND> windows;
    for (auto& [key, e] : icons_) windows.insert(e->window);
    for (HWND w : windows) PostMessage(w, kTaskbarCreated, 0, 0);
  }

  // What is watched while icons exist: the tray hosts and the notification
  // service.
  struct Session {
    TrayHostWatcher watcher;
    DesktopNotifications bus;
  };

  void StartSession() {
    if (session_) return;
    session_ = std::make_unique<Session>();
    session_->watcher.OnHostAppeared = [this] { Broadcast(); };
    session_->watcher.OnSniChanged = [this] { DockWaiting(false); };
    session_->bus.OnClosed = [this](uint id, uint reason) { BusClosed(id, reason); };
    session_->bus.OnClicked = [this](uint id) { BusClicked(id); };
    choiceWait_.setSingleShot(true);
    choiceWait_.disconnect();
    QObject::connect(&choiceWait_, &QTimer::timeout, this, [this] { DockWaiting(true); });
  }

  void EndSession() {
    choiceWait_.stop();
    session_.reset();
  }

  std::map<Key, std::unique_ptr<Entry>> icons_;
  std::unique_ptr<Session> session_;
  QTimer choiceWait_;
  unsigned itemSerial_ = 0;
};

// Never destroyed: an exit() from inside the event loop (the X connection
// broke) would otherwise close windows of a display that is gone. Icons are
// taken down by their owners' NIM_DELETE before a normal end.
ServiceSlot<NotifyIconService, QtNotifyIconService> g_notify;

}  // namespace

NotifyIconService& GetNotifyIcon() {
  return g_notify.Get();
}

void SetNotifyIcon(NotifyIconService* service) {
  g_notify.Set(service);
}

}  // namespace platform
