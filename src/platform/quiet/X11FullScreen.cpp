#include "platform/quiet/X11FullScreen.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// A property's reply; an error (the window is already gone) is freed here
// rather than left in the connection's event queue, which nobody reads.
Reply<xcb_get_property_reply_t> GetProperty(xcb_connection_t* c, xcb_window_t window,
                                            xcb_atom_t property, xcb_atom_t type, uint32_t longs) {
  xcb_generic_error_t* error = nullptr;
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, longs), &error));
  std::free(error);
  return reply;
}

}  // namespace

X11FullScreen::X11FullScreen(QByteArray display) : display_(std::move(display)) {}

X11FullScreen::~X11FullScreen() {
  if (connection_) xcb_disconnect(connection_);
}

bool X11FullScreen::Connect() {
  if (connection_ && !xcb_connection_has_error(connection_)) return true;
  if (connection_) xcb_disconnect(connection_);  // the server went away: try anew
  int screenNumber = 0;
  connection_ = xcb_connect(display_.isEmpty() ? nullptr : display_.constData(), &screenNumber);
  if (xcb_connection_has_error(connection_)) return false;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; it.rem && i < screenNumber; ++i) xcb_screen_next(&it);
  if (!it.rem) return false;
  root_ = it.data->root;
  const char* names[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"};
  unsigned* atoms[] = {&activeWindow_, &wmState_, &fullScreen_};
  xcb_intern_atom_cookie_t cookies[3];
  for (int i = 0; i < 3; ++i)
    cookies[i] =
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(connection_, cookies[i], &error));
    std::free(error);
    if (r)
      *atoms[i] = r->atom;
    else
      ok = false;
  }
  return ok;
}

bool X11FullScreen::FullScreenFocused() {
  if (!Connect()) return false;
  const auto active = GetProperty(connection_, root_, activeWindow_, XCB_ATOM_WINDOW, 1);
  // No window manager that names the active window: nothing is known to be full screen.
  if (!active || active->format != 32 || xcb_get_property_value_length(active.get()) < 4)
    return false;
  const xcb_window_t window = *static_cast<xcb_window_t*>(xcb_get_property_value(active.get()));
  if (window == XCB_NONE) return false;
  // A bounded read: a window lists a handful of states.
  const auto state = GetProperty(connection_, window, wmState_, XCB_ATOM_ATOM, 64);
  if (!state || state->format != 32) return false;
  const int count = xcb_get_property_value_length(state.get()) / 4;
  const auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(state.get()));
  for (int i = 0; i < count; ++i)
    if (atoms[i] == fullScreen_) return true;
  return false;
}

}  // namespace platform
