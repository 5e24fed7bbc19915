/* Starts a program and prints, in milliseconds, how long after its start its
 * tray icon docked: the XEmbed host reparents the icon's window away from the
 * root window, which SubstructureNotify on the root reports. Then ends the
 * program (SIGTERM) and waits for it.
 *   dock_time <limit-seconds> <program> [arguments...]
 * Exits 1 when nothing docked within the limit. */
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "use: dock_time <limit-seconds> <program> [arguments...]\n");
    return 2;
  }
  const double limit = atof(argv[1]) * 1000.0;
  int screen = 0;
  xcb_connection_t* c = xcb_connect(NULL, &screen);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "dock_time: no X display\n");
    return 2;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
  const xcb_window_t root = it.data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_void_cookie_t ck = xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_generic_error_t* err = xcb_request_check(c, ck);
  if (err) {
    fprintf(stderr, "dock_time: cannot watch the root window\n");
    return 2;
  }
  const double start = Now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double docked = -1;
  struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
  while (docked < 0 && Now() - start < limit) {
    xcb_generic_event_t* e;
    while ((e = xcb_poll_for_event(c)) != NULL) {
      if ((e->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
        const xcb_reparent_notify_event_t* r = (const xcb_reparent_notify_event_t*)e;
        if (r->parent != root && docked < 0) docked = Now() - start;
      }
      free(e);
    }
    if (docked < 0) poll(&p, 1, 5);
    if (xcb_connection_has_error(c)) break;
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  xcb_disconnect(c);
  if (docked < 0) {
    fprintf(stderr, "dock_time: %s did not dock within %s s\n", argv[2], argv[1]);
    return 1;
  }
  printf("%.1f\n", docked);
  return 0;
}
