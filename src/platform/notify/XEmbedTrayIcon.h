#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

#include "platform/notify/TrayWay.h"

namespace platform {

// Qt's tray icon where Qt docks it in an X tray host (XEmbed): whole clicks
// become button presses and releases, the pointer entering the icon is its
// only hover, and balloons are Qt's own beside the icon.
class XEmbedTrayIcon : public QObject, public TrayWay {
 public:
  XEmbedTrayIcon();
  ~XEmbedTrayIcon() override;

  Kind WayKind() const override { return Kind::XEmbed; }
  void Dock() override;
  void SetIcon(const QIcon& icon) override;
  void SetToolTip(const QString& text) override;
  bool CanShowBalloon() const override;
  void ShowBalloon(const QString& title, const QString& text, int kind, int ms) override;
  void CloseBalloon() override;

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;

 private:
  void Activated(QSystemTrayIcon::ActivationReason r);
  void ShowWhenPlaced(unsigned serial, const QString& title, const QString& text, int kind, int ms);

  std::unique_ptr<QSystemTrayIcon> tray_;
  QElapsedTimer shownFor_;  // since the icon was last shown to a tray host
  QTimer timeout_;
  unsigned serial_ = 0;  // counts balloons, so a late step of an old one is dropped
  bool balloon_ = false;
};

}  // namespace platform
