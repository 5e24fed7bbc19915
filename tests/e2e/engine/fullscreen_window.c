/* A plain top-level window that asks its window manager for full screen and
 * back, as a video player or a presentation does (_NET_WM_STATE client
 * messages to the root window). Prints its window id, then "ready"; reads
 * lines from standard input:
 *   full    asks for full screen
 *   normal  asks to leave it
 *   quit    ends
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

static void Ask(Display* d, Window w, long action) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = action; /* 1 add, 0 remove */
  e.xclient.data.l[1] = (long)XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  e.xclient.data.l[3] = 1; /* a normal application */
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 50, 50, 300, 200, 0, 0, 0x336699);
  XStoreName(d, w, "fullscreen-window");
  XMapRaised(d, w);
  XSync(d, False);
  printf("window %lu\nready\n", (unsigned long)w);
  fflush(stdout);
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    if (strncmp(line, "full", 4) == 0)
      Ask(d, w, 1);
    else if (strncmp(line, "normal", 6) == 0)
      Ask(d, w, 0);
    else if (strncmp(line, "quit", 4) == 0)
      break;
    printf("done %s", line);
    fflush(stdout);
  }
  XCloseDisplay(d);
  return 0;
}
