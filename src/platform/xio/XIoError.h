#pragma once

// The one answer to a lost X server for every Xlib connection of the program
// and of the hook libraries. Qt-free, so the hook libraries link it too.
typedef struct _XDisplay Display;

namespace platform::xio {

// Xlib's default I/O error handler calls exit() from whichever thread notices
// a lost server, racing the program's own exit. This installs a handler that
// returns instead and leaves the decision to each connection's exit handler.
// Safe to call more than once, from any thread.
void ReturnOnIOError();

// Opens the display named by $DISPLAY with the handler above in place and an
// exit handler that only sets *lost (an std::atomic<bool> when atomic is true,
// else a plain bool) once the connection is gone. nullptr when it cannot open.
Display* OpenDisplay(void* lost, bool atomic);

// Sets up an already open connection the same way.
void WatchConnection(Display* dpy, void* lost, bool atomic);

}  // namespace platform::xio
