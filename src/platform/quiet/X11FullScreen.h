#pragma once

#include <QByteArray>

#include "platform/quiet/Quiet.h"

struct xcb_connection_t;

namespace platform {

// The X11 full-screen check on a connection of its own to the display (the
// toolkit's may be another platform's, or none at all).
class X11FullScreen : public FullScreenSource {
 public:
  // display: as DISPLAY names it; empty for DISPLAY itself.
  explicit X11FullScreen(QByteArray display = {});
  ~X11FullScreen() override;
  bool FullScreenFocused() override;

 private:
  bool Connect();

  QByteArray display_;
  xcb_connection_t* connection_ = nullptr;
  unsigned root_ = 0;
  unsigned activeWindow_ = 0;  // atoms
  unsigned wmState_ = 0;
  unsigned fullScreen_ = 0;
};

}  // namespace platform
