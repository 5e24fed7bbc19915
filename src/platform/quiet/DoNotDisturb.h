#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include "platform/quiet/Quiet.h"

typedef struct _GSettings GSettings;

namespace platform {

struct Gio;

// The desktop's "do not disturb". GNOME keeps it as the show-banners key of
// org.gnome.desktop.notifications (read from the settings store, no process
// asked; the store is opened at the first question). A notification service may publish an
// Inhibited property (Plasma): it is read asynchronously and kept, renewed at each question, when
// it announces a change, and once a minute; an answer never waits on the service.
class DesktopDoNotDisturb : public QObject, public DoNotDisturbSource {
  Q_OBJECT
 public:
  // gnome: the desktop is GNOME, whose settings hold the switch.
  DesktopDoNotDisturb(QDBusConnection bus, bool gnome);
  ~DesktopDoNotDisturb() override;
  bool DoNotDisturb() override;

  // The service's last known Inhibited value.
  bool Inhibited() const { return inhibited_; }
  // Whether a question to the service is still unanswered.
  bool Asking() const { return asking_; }

 private slots:
  void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  void Refresh();

  QDBusConnection bus_;
  const bool gnome_;
  bool opened_ = false;
  const Gio* gio_ = nullptr;
  GSettings* banners_ = nullptr;
  bool inhibited_ = false;
  bool asking_ = false;
  QTimer renew_;
};

}  // namespace platform
