#include "XIoError.h"

#include <X11/Xlib.h>

#include <atomic>

namespace platform::xio {
namespace {

int ReturnFromHandler(Display*) {
  return 0;
}

void MarkLostAtomic(Display*, void* flag) {
  if (flag) static_cast<std::atomic<bool>*>(flag)->store(true);
}

void MarkLost(Display*, void* flag) {
  if (flag) *static_cast<bool*>(flag) = true;
}

}  // namespace

void ReturnOnIOError() {
  XSetIOErrorHandler(ReturnFromHandler);
}

void WatchConnection(Display* dpy, void* lost, bool atomic) {
  if (dpy) XSetIOErrorExitHandler(dpy, atomic ? MarkLostAtomic : MarkLost, lost);
}

Display* OpenDisplay(void* lost, bool atomic) {
  ReturnOnIOError();
  Display* dpy = XOpenDisplay(nullptr);
  WatchConnection(dpy, lost, atomic);
  return dpy;
}

}  // namespace platform::xio
