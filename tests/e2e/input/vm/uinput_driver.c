/* Runs inside the test machine: makes virtual input devices through uinput and
 * plays a known script on them once told "go" on standard input, then prints
 * what a reader of the devices must have seen. */
#include <fcntl.h>
#include <linux/uinput.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static void die(const char* what) {
  perror(what);
  exit(1);
}

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void sleep_ms(int ms) {
  struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

static void emit(int fd, int type, int code, int value) {
  struct input_event ev;
  memset(&ev, 0, sizeof ev);
  ev.type = type;
  ev.code = code;
  ev.value = value;
  if (write(fd, &ev, sizeof ev) != sizeof ev) die("write");
}

static void syn(int fd) {
  emit(fd, EV_SYN, SYN_REPORT, 0);
}

static void abs_axis(int fd, int code, int min, int max, int res) {
  struct uinput_abs_setup a;
  memset(&a, 0, sizeof a);
  a.code = code;
  a.absinfo.minimum = min;
  a.absinfo.maximum = max;
  a.absinfo.resolution = res;
  if (ioctl(fd, UI_ABS_SETUP, &a) < 0) die("UI_ABS_SETUP");
}

static int make(const char* name, void (*bits)(int)) {
  int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK);
  if (fd < 0) die("/dev/uinput");
  bits(fd);
  struct uinput_setup s;
  memset(&s, 0, sizeof s);
  s.id.bustype = BUS_USB;
  s.id.vendor = 0x1234;
  s.id.product = 0x5678;
  snprintf(s.name, sizeof s.name, "%s", name);
  if (ioctl(fd, UI_DEV_SETUP, &s) < 0) die("UI_DEV_SETUP");
  if (ioctl(fd, UI_DEV_CREATE) < 0) die("UI_DEV_CREATE");
  return fd;
}

static void keyboard_bits(int fd) {
  ioctl(fd, UI_SET_EVBIT, EV_KEY);
  for (int k = KEY_ESC; k <= KEY_MICMUTE; ++k) ioctl(fd, UI_SET_KEYBIT, k);
}

static void mouse_bits(int fd) {
  ioctl(fd, UI_SET_EVBIT, EV_KEY);
  ioctl(fd, UI_SET_EVBIT, EV_REL);
  for (int b = BTN_LEFT; b <= BTN_TASK; ++b) ioctl(fd, UI_SET_KEYBIT, b);
  ioctl(fd, UI_SET_RELBIT, REL_X);
  ioctl(fd, UI_SET_RELBIT, REL_Y);
  ioctl(fd, UI_SET_RELBIT, REL_WHEEL);
}

/* An absolute pointer, as virtual machines' tablets are. */
static void tablet_bits(int fd) {
  ioctl(fd, UI_SET_EVBIT, EV_KEY);
  ioctl(fd, UI_SET_EVBIT, EV_ABS);
  ioctl(fd, UI_SET_KEYBIT, BTN_LEFT);
  ioctl(fd, UI_SET_KEYBIT, BTN_RIGHT);
  ioctl(fd, UI_SET_ABSBIT, ABS_X);
  ioctl(fd, UI_SET_ABSBIT, ABS_Y);
  abs_axis(fd, ABS_X, 0, 1919, 0);
  abs_axis(fd, ABS_Y, 0, 1079, 0);
}

/* A surface touched by fingers (multitouch protocol B): 0..xmax by 0..ymax
 * at the given units per millimetre, slots 0..last_slot. */
static void multitouch_bits(int fd, int xmax, int ymax, int xres, int yres, int last_slot) {
  ioctl(fd, UI_SET_EVBIT, EV_KEY);
  ioctl(fd, UI_SET_EVBIT, EV_ABS);
  ioctl(fd, UI_SET_KEYBIT, BTN_TOUCH);
  const int axes[] = {
      ABS_X, ABS_Y, ABS_MT_SLOT, ABS_MT_TRACKING_ID, ABS_MT_POSITION_X, ABS_MT_POSITION_Y};
  for (size_t i = 0; i < sizeof axes / sizeof axes[0]; ++i) ioctl(fd, UI_SET_ABSBIT, axes[i]);
  abs_axis(fd, ABS_X, 0, xmax, xres);
  abs_axis(fd, ABS_Y, 0, ymax, yres);
  abs_axis(fd, ABS_MT_SLOT, 0, last_slot, 0);
  abs_axis(fd, ABS_MT_TRACKING_ID, 0, 65535, 0);
  abs_axis(fd, ABS_MT_POSITION_X, 0, xmax, xres);
  abs_axis(fd, ABS_MT_POSITION_Y, 0, ymax, yres);
}

/* A touchpad for two fingers, with buttons (1: a clickpad, 2: left and
 * right) or with none. */
static void pad_bits(int fd, int buttons) {
  multitouch_bits(fd, 3000, 2000, 30, 30, 1);
  if (buttons) ioctl(fd, UI_SET_KEYBIT, BTN_LEFT);
  if (buttons == 2) ioctl(fd, UI_SET_KEYBIT, BTN_RIGHT);
  if (buttons == 1) ioctl(fd, UI_SET_PROPBIT, INPUT_PROP_BUTTONPAD);
  ioctl(fd, UI_SET_KEYBIT, BTN_TOOL_FINGER);
  ioctl(fd, UI_SET_KEYBIT, BTN_TOOL_DOUBLETAP);
  ioctl(fd, UI_SET_PROPBIT, INPUT_PROP_POINTER);
}

static void touchpad_bits(int fd) {
  pad_bits(fd, 2);
}

static void clickpad_bits(int fd) {
  pad_bits(fd, 1);
}

static void tappad_bits(int fd) {
  pad_bits(fd, 0);
}

/* A touchscreen, multitouch protocol B, on the screen's glass. */
static void touchscreen_bits(int fd) {
  multitouch_bits(fd, 4095, 4095, 16, 28, 4);
  ioctl(fd, UI_SET_PROPBIT, INPUT_PROP_DIRECT);
}

/* A drawing tablet with a pen: tip, pressure and one barrel button. */
static void pen_bits(int fd) {
  ioctl(fd, UI_SET_EVBIT, EV_KEY);
  ioctl(fd, UI_SET_EVBIT, EV_ABS);
  ioctl(fd, UI_SET_KEYBIT, BTN_TOOL_PEN);
  ioctl(fd, UI_SET_KEYBIT, BTN_TOUCH);
  ioctl(fd, UI_SET_KEYBIT, BTN_STYLUS);
  ioctl(fd, UI_SET_ABSBIT, ABS_X);
  ioctl(fd, UI_SET_ABSBIT, ABS_Y);
  ioctl(fd, UI_SET_ABSBIT, ABS_PRESSURE);
  abs_axis(fd, ABS_X, 0, 15199, 100);
  abs_axis(fd, ABS_Y, 0, 9499, 100);
  abs_axis(fd, ABS_PRESSURE, 0, 2047, 0);
}

static void tap_key(int fd, int key) {
  emit(fd, EV_KEY, key, 1);
  syn(fd);
  sleep_ms(30);
  emit(fd, EV_KEY, key, 0);
  syn(fd);
  sleep_ms(30);
}

static void click(int fd, int button) {
  emit(fd, EV_KEY, button, 1);
  syn(fd);
  sleep_ms(40);
  emit(fd, EV_KEY, button, 0);
  syn(fd);
  sleep_ms(40);
}

static void finger(int fd, int down, int x, int y) {
  if (down) {
    emit(fd, EV_ABS, ABS_MT_SLOT, 0);
    emit(fd, EV_ABS, ABS_MT_TRACKING_ID, 7);
    emit(fd, EV_ABS, ABS_MT_POSITION_X, x);
    emit(fd, EV_ABS, ABS_MT_POSITION_Y, y);
    emit(fd, EV_KEY, BTN_TOUCH, 1);
    emit(fd, EV_KEY, BTN_TOOL_FINGER, 1);
    emit(fd, EV_ABS, ABS_X, x);
    emit(fd, EV_ABS, ABS_Y, y);
  } else {
    emit(fd, EV_ABS, ABS_MT_SLOT, 0);
    emit(fd, EV_ABS, ABS_MT_TRACKING_ID, -1);
    emit(fd, EV_KEY, BTN_TOUCH, 0);
    emit(fd, EV_KEY, BTN_TOOL_FINGER, 0);
  }
  syn(fd);
}

/* count moves of one pixel to and fro, one every interval_ms, paced by the
 * clock; the milliseconds it took. */
static double stream_moves(int fd, int count, double interval_ms) {
  const double start = now_ms();
  for (int sent = 0; sent < count; ++sent) {
    emit(fd, EV_REL, REL_X, sent % 2 ? 1 : -1);
    syn(fd);
    const double wait = start + (sent + 1) * interval_ms - now_ms();
    if (wait > 0) {
      struct timespec ts = {(time_t)(wait / 1000), (long)(fmod(wait, 1000) * 1e6)};
      nanosleep(&ts, NULL);
    }
  }
  return now_ms() - start;
}

/* For measuring: a keyboard and a mouse, then on each line of standard input
 * "moves N" (N moves at 1000 a second), "keys N" (N keys at 20 a second) or
 * "idle N" (N seconds of nothing); each answered with a line when done. */
static int bench(void) {
  int kb = make("talvenor bench keyboard", keyboard_bits);
  int mouse = make("talvenor bench mouse", mouse_bits);
  printf("driver: devices\n");
  fflush(stdout);
  char line[64];
  int n = 0;
  while (fgets(line, sizeof line, stdin)) {
    double ms = 0;
    if (sscanf(line, "moves %d", &n) == 1) {
      ms = stream_moves(mouse, n, 1.0);
    } else if (sscanf(line, "keys %d", &n) == 1) {
      /* 20 a second, each held half the period, as the X tool types them. */
      const double start = now_ms();
      for (int i = 0; i < 2 * n; ++i) {
        const double wait = start + i * 25.0 - now_ms();
        if (wait > 0) sleep_ms((int)wait);
        emit(kb, EV_KEY, KEY_A + (i / 2 % 5), i % 2 ? 0 : 1);
        syn(kb);
      }
      ms = now_ms() - start;
    } else if (sscanf(line, "idle %d", &n) == 1) {
      const double start = now_ms();
      sleep_ms(n * 1000);
      ms = now_ms() - start;
    } else {
      break;
    }
    printf("driver: done %s ms=%.0f\n", strtok(line, " "), ms);
    fflush(stdout);
  }
  ioctl(kb, UI_DEV_DESTROY);
  ioctl(mouse, UI_DEV_DESTROY);
  return 0;
}

/* Absolute position a of range 0..max as a reader maps it onto 0..pixels-1. */
static double mapped(int a, int max, int pixels) {
  return (double)a / (max + 1) * (pixels - 1);
}

/* Pointer devices of other kinds, each played as a case of its own. */
static int g_touchscreen, g_spare_touchscreen, g_pen, g_clickpad, g_tappad;

/* What a reader must post for one case: its button messages in order, each at
 * its mapped position ("*" where a relative device leaves the position open),
 * whether moves come (1), none (0) or either (-1), and the same for wheel steps. */
struct expect {
  char msgs[256];
  int moves, wheel, clicks;
};

static void want(struct expect* e, int msg, double x, double y) {
  char one[32];
  if (x < 0)
    snprintf(one, sizeof one, "%d@*", msg);
  else
    snprintf(one, sizeof one, "%d@%.0f,%.0f", msg, x, y);
  if (e->msgs[0]) strcat(e->msgs, ";");
  strcat(e->msgs, one);
  if (msg == 513 || msg == 516 || msg == 519) ++e->clicks;
}

static double screen_x(int a) {
  return mapped(a, 4095, 1920);
}

static double screen_y(int a) {
  return mapped(a, 4095, 1080);
}

/* One finger of a multitouch device (protocol B) down or moved at (x, y), or
 * lifted (id -1); touching tells whether any finger is left on the glass. */
static void contact(int fd, int slot, int id, int x, int y, int touching) {
  emit(fd, EV_ABS, ABS_MT_SLOT, slot);
  emit(fd, EV_ABS, ABS_MT_TRACKING_ID, id);
  if (id >= 0) {
    emit(fd, EV_ABS, ABS_MT_POSITION_X, x);
    emit(fd, EV_ABS, ABS_MT_POSITION_Y, y);
  }
  emit(fd, EV_KEY, BTN_TOUCH, touching);
  syn(fd);
  sleep_ms(20);
}

static void touch_tap(struct expect* e, int arg) {
  (void)arg;
  contact(g_touchscreen, 0, 11, 1024, 1024, 1);
  sleep_ms(40);
  contact(g_touchscreen, 0, -1, 0, 0, 0);
  want(e, 513, screen_x(1024), screen_y(1024));
  want(e, 514, screen_x(1024), screen_y(1024));
  e->moves = -1;
}

static void touch_drag(struct expect* e, int arg) {
  (void)arg;
  contact(g_touchscreen, 0, 12, 800, 800, 1);
  for (int s = 1; s <= 20; ++s) contact(g_touchscreen, 0, 12, 800 + 80 * s, 800 + 60 * s, 1);
  contact(g_touchscreen, 0, -1, 0, 0, 0);
  want(e, 513, screen_x(800), screen_y(800));
  want(e, 514, screen_x(2400), screen_y(2000));
  e->moves = 1;
}

/* A second finger moves and lifts while the first stays: no click of its own. */
static void touch_second_finger(struct expect* e, int arg) {
  (void)arg;
  contact(g_touchscreen, 0, 13, 3000, 1000, 1);
  contact(g_touchscreen, 1, 14, 3200, 3000, 1);
  for (int s = 1; s <= 5; ++s) contact(g_touchscreen, 1, 14, 3200 - 100 * s, 3000, 1);
  contact(g_touchscreen, 1, -1, 0, 0, 1);
  contact(g_touchscreen, 0, -1, 0, 0, 0);
  want(e, 513, screen_x(3000), screen_y(1000));
  want(e, 514, screen_x(3000), screen_y(1000));
  e->moves = -1;
}

/* The first finger lifts while a second stays, and a third lands beside it:
 * a finger that lands while another touches is no click either. */
static void touch_overlapping_fingers(struct expect* e, int arg) {
  (void)arg;
  contact(g_touchscreen, 0, 15, 500, 3500, 1);
  contact(g_touchscreen, 1, 16, 1500, 3500, 1);
  contact(g_touchscreen, 0, -1, 0, 0, 1);
  contact(g_touchscreen, 0, 17, 2500, 3500, 1);
  contact(g_touchscreen, 0, -1, 0, 0, 1);
  contact(g_touchscreen, 1, -1, 0, 0, 0);
  want(e, 513, screen_x(500), screen_y(3500));
  want(e, 514, screen_x(500), screen_y(3500));
  e->moves = -1;
}

/* A second touchscreen is pulled out with a finger on it: its touch ends
 * there, and the next tap on the other one clicks. */
static void touch_pulled_out(struct expect* e, int arg) {
  (void)arg;
  contact(g_spare_touchscreen, 0, 18, 2048, 2048, 1);
  sleep_ms(100);
  ioctl(g_spare_touchscreen, UI_DEV_DESTROY);
  close(g_spare_touchscreen);
  g_spare_touchscreen = -1;
  sleep_ms(300);
  contact(g_touchscreen, 0, 19, 3500, 500, 1);
  contact(g_touchscreen, 0, -1, 0, 0, 0);
  want(e, 513, screen_x(2048), screen_y(2048));
  want(e, 514, screen_x(2048), screen_y(2048));
  want(e, 513, screen_x(3500), screen_y(500));
  want(e, 514, screen_x(3500), screen_y(500));
  e->moves = -1;
}

static double pen_x(int a) {
  return mapped(a, 15199, 1920);
}

static double pen_y(int a) {
  return mapped(a, 9499, 1080);
}

static void pen_at(int x, int y, int pressure) {
  emit(g_pen, EV_ABS, ABS_X, x);
  emit(g_pen, EV_ABS, ABS_Y, y);
  emit(g_pen, EV_ABS, ABS_PRESSURE, pressure);
}

static void pen_key(int code, int value) {
  emit(g_pen, EV_KEY, code, value);
  syn(g_pen);
  sleep_ms(40);
}

/* The pen comes near at (x, y), then arg: 1 taps the tip there, 2 presses the
 * barrel button there, 3 draws from there to (x + 4000, y + 3000). */
static void pen_case(struct expect* e, int arg) {
  const int x = 7600 - (arg - 2) * 3000, y = 2400 + (arg - 1) * 1500;
  pen_at(x, y, 0);
  pen_key(BTN_TOOL_PEN, 1);
  if (arg == 2) {
    pen_key(BTN_STYLUS, 1);
    pen_key(BTN_STYLUS, 0);
    want(e, 516, pen_x(x), pen_y(y));
    want(e, 517, pen_x(x), pen_y(y));
  } else {
    emit(g_pen, EV_ABS, ABS_PRESSURE, 900);
    pen_key(BTN_TOUCH, 1);
    int ex = x, ey = y;
    if (arg == 3) {
      for (int s = 1; s <= 20; ++s) {
        ex = x + 200 * s;
        ey = y + 150 * s;
        pen_at(ex, ey, 900 + s);
        syn(g_pen);
        sleep_ms(15);
      }
      /* The pen rests before it lifts, as a hand does: readings that smooth
       * the pen's path catch up with where it is. */
      for (int s = 0; s < 6; ++s) {
        emit(g_pen, EV_ABS, ABS_PRESSURE, 950 + s);
        syn(g_pen);
        sleep_ms(15);
      }
    }
    emit(g_pen, EV_ABS, ABS_PRESSURE, 0);
    pen_key(BTN_TOUCH, 0);
    want(e, 513, pen_x(x), pen_y(y));
    want(e, 514, pen_x(ex), pen_y(ey));
  }
  pen_key(BTN_TOOL_PEN, 0);
  e->moves = arg == 3 ? 1 : -1;
}

/* One finger, or two side by side, down (or moved) at (x, y) on a touchpad,
 * or lifted. */
static void pad_fingers(int fd, int fingers, int down, int x, int y) {
  for (int f = 0; f < fingers; ++f) {
    emit(fd, EV_ABS, ABS_MT_SLOT, f);
    emit(fd, EV_ABS, ABS_MT_TRACKING_ID, down ? 20 + f : -1);
    if (down) {
      emit(fd, EV_ABS, ABS_MT_POSITION_X, x + 600 * f);
      emit(fd, EV_ABS, ABS_MT_POSITION_Y, y);
    }
  }
  if (down) {
    emit(fd, EV_ABS, ABS_X, x);
    emit(fd, EV_ABS, ABS_Y, y);
  }
  emit(fd, EV_KEY, BTN_TOUCH, down);
  emit(fd, EV_KEY, fingers == 2 ? BTN_TOOL_DOUBLETAP : BTN_TOOL_FINGER, down);
  syn(fd);
  sleep_ms(10);
}

/* A finger rests on the clickpad and presses it down: in its middle (arg 0)
 * a left click, in its bottom right corner (1), the right button's area, a
 * right click. */
static void pad_click(struct expect* e, int arg) {
  pad_fingers(g_clickpad, 1, 1, arg ? 2800 : 1500, arg ? 1950 : 700);
  sleep_ms(40);
  click(g_clickpad, BTN_LEFT);
  pad_fingers(g_clickpad, 1, 0, 0, 0);
  want(e, arg ? 516 : 513, -1, 0);
  want(e, arg ? 517 : 514, -1, 0);
  e->moves = -1;
}

/* Two fingers drag down (arg 1) or up (arg -1): wheel steps, never a click. */
static void pad_scroll(struct expect* e, int arg) {
  const int y0 = arg > 0 ? 400 : 1600;
  pad_fingers(g_clickpad, 2, 1, 1000, y0);
  for (int s = 1; s <= 40; ++s) pad_fingers(g_clickpad, 2, 1, 1000, y0 + arg * 30 * s);
  pad_fingers(g_clickpad, 2, 0, 0, 0);
  e->moves = -1;
  e->wheel = 1;
}

/* A light tap on the clickpad (arg 0), on a touchpad without buttons (1), or
 * on the clickpad where the desktop turns tapping on (2): a click where the
 * desktop makes one, on a pad without buttons always, where tapping is the
 * only click, and otherwise nothing (tapping is off by default on a pad with a
 * button). */
static void pad_tap(struct expect* e, int arg) {
  const int fd = arg == 1 ? g_tappad : g_clickpad;
  pad_fingers(fd, 1, 1, 1500, 1000);
  sleep_ms(40);
  pad_fingers(fd, 1, 0, 0, 0);
  /* The tap's button comes up once no second tap can follow. */
  sleep_ms(400);
  if (arg) {
    want(e, 513, -1, 0);
    want(e, 514, -1, 0);
  }
  e->moves = -1;
}

/* desktop: the desktop the reader runs on for the case ("-": none named). */
static const struct {
  const char* name;
  void (*play)(struct expect*, int);
  int arg;
  const char* desktop;
} pointer_cases[] = {
    {"touchscreen-tap", touch_tap, 0, "-"},
    {"touchscreen-drag", touch_drag, 0, "-"},
    {"touchscreen-second-finger", touch_second_finger, 0, "-"},
    {"touchscreen-overlapping-fingers", touch_overlapping_fingers, 0, "-"},
    {"touchscreen-pulled-out-mid-touch", touch_pulled_out, 0, "-"},
    {"pen-tap", pen_case, 1, "-"},
    {"pen-barrel-button", pen_case, 2, "-"},
    {"pen-drag", pen_case, 3, "-"},
    {"clickpad-click", pad_click, 0, "-"},
    {"clickpad-right-corner-click", pad_click, 1, "-"},
    {"clickpad-scroll-down", pad_scroll, 1, "-"},
    {"clickpad-scroll-up", pad_scroll, -1, "-"},
    {"clickpad-tap", pad_tap, 0, "-"},
    {"buttonless-touchpad-tap", pad_tap, 1, "-"},
    {"clickpad-tap-where-the-desktop-taps", pad_tap, 2, "GNOME"},
};

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "bench") == 0) return bench();
  int kb = make("talvenor test keyboard", keyboard_bits);
  int mouse = make("talvenor test mouse", mouse_bits);
  int tablet = make("talvenor test tablet", tablet_bits);
  /* A keyboard the reader may not open: its keys never count, the others do. */
  int locked = make("talvenor test locked", keyboard_bits);
  g_touchscreen = make("talvenor test touchscreen", touchscreen_bits);
  g_spare_touchscreen = make("talvenor test touchscreen 2", touchscreen_bits);
  g_pen = make("talvenor test pen", pen_bits);
  g_clickpad = make("talvenor test clickpad", clickpad_bits);
  g_tappad = make("talvenor test tappad", tappad_bits);
  printf("driver: devices\n");
  fflush(stdout);
  char line[64];
  if (!fgets(line, sizeof line, stdin)) return 1;

  /* Keys: five letters, Shift+1, then one letter held past the repeat delay. */
  const int word[] = {KEY_H, KEY_E, KEY_L, KEY_L, KEY_O};
  for (int i = 0; i < 5; ++i) {
    tap_key(kb, word[i]);
    tap_key(locked, KEY_Z);
  }
  emit(kb, EV_KEY, KEY_LEFTSHIFT, 1);
  syn(kb);
  tap_key(kb, KEY_1);
  emit(kb, EV_KEY, KEY_LEFTSHIFT, 0);
  syn(kb);
  sleep_ms(30);
  emit(kb, EV_KEY, KEY_A, 1);
  syn(kb);
  const double pressed = now_ms();
  sleep_ms(1020);
  const double released = now_ms();
  emit(kb, EV_KEY, KEY_A, 0);
  syn(kb);
  /* The session's repeat when none is announced: 600 ms, then 25 a second. */
  const double held = released - pressed;
  int repeats = 0;
  while (600 + 40.0 * repeats < held) ++repeats;
  sleep_ms(100);

  /* Pointer: a square of 200 pixels at a steady, moderate speed (2 pixels every
   * 10 ms, where the reader's acceleration neither slows nor speeds it). Moves
   * that arrive in one read fold into one, so the hand rests a moment at each
   * corner, as a hand drawing a square does: a slow machine that reads a whole
   * corner at once would otherwise cut it. */
  const int dirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int side = 0; side < 4; ++side) {
    for (int step = 0; step < 100; ++step) {
      emit(mouse, EV_REL, REL_X, 2 * dirs[side][0]);
      emit(mouse, EV_REL, REL_Y, 2 * dirs[side][1]);
      syn(mouse);
      sleep_ms(10);
    }
    sleep_ms(250);
  }
  double travel = 800;
  sleep_ms(100);
  /* Presses of the three buttons count; a side button and wheel notches do not. */
  click(mouse, BTN_LEFT);
  click(mouse, BTN_RIGHT);
  click(mouse, BTN_MIDDLE);
  click(mouse, BTN_SIDE);
  for (int i = 0; i < 3; ++i) {
    emit(mouse, EV_REL, REL_WHEEL, -1);
    syn(mouse);
    sleep_ms(20);
  }
  int clicks = 3;

  /* The tablet jumps from the middle of the screen (where the square ended) to
   * (400, 300), draws a square of 300, and clicks there. */
  const int corners[5][2] = {{400, 300}, {700, 300}, {700, 600}, {400, 600}, {400, 300}};
  double lx = 960, ly = 540;
  for (int c = 0; c < 5; ++c) {
    const int steps = c == 0 ? 1 : 30;
    const int fx = c == 0 ? corners[0][0] : corners[c - 1][0];
    const int fy = c == 0 ? corners[0][1] : corners[c - 1][1];
    for (int s = 1; s <= steps; ++s) {
      const int ax = fx + (corners[c][0] - fx) * s / steps;
      const int ay = fy + (corners[c][1] - fy) * s / steps;
      emit(tablet, EV_ABS, ABS_X, ax);
      emit(tablet, EV_ABS, ABS_Y, ay);
      syn(tablet);
      sleep_ms(10);
      const double px = mapped(ax, 1919, 1920), py = mapped(ay, 1079, 1080);
      travel += hypot(px - lx, py - ly);
      lx = px;
      ly = py;
    }
    sleep_ms(250);
  }
  click(tablet, BTN_LEFT);
  ++clicks;

  /* A touchpad plugged in while the hooks run: its button clicks; a tap does
   * not (tapping is off by default on a touchpad with buttons); it is pulled
   * out with a finger still down. */
  int pad = make("talvenor test touchpad", touchpad_bits);
  sleep_ms(1500);
  click(pad, BTN_LEFT);
  ++clicks;
  finger(pad, 1, 1500, 1000);
  sleep_ms(40);
  finger(pad, 0, 0, 0);
  sleep_ms(300);
  finger(pad, 1, 1500, 1000);
  sleep_ms(40);
  ioctl(pad, UI_DEV_DESTROY);
  close(pad);

  printf("driver: expect keydowns=%d repeats=%d keyups=%d clicks=%d travel=%.2f held=%.1f\n",
         8 + repeats, repeats, 8, clicks, travel, held);
  fflush(stdout);
  /* A steady stream of 1000 moves a second (as a gaming mouse at its usual
   * rate), then a flood as fast as this machine can make it (8000 a second
   * asked), then one click that must still count. */
  /* "next" names the next pointer case and the desktop it needs, "play"
   * plays it and tells what it must give; "keys N" types N keys. */
  size_t next = 0;
  const size_t cases = sizeof pointer_cases / sizeof pointer_cases[0];
  for (;;) {
    if (!fgets(line, sizeof line, stdin)) return 0;
    if (strncmp(line, "next", 4) == 0) {
      if (next == cases)
        printf("driver: ready end\n");
      else
        printf("driver: ready %s desktop=%s\n", pointer_cases[next].name,
               pointer_cases[next].desktop);
    } else if (strncmp(line, "keys ", 5) == 0) {
      /* "keys N": N letters typed on the keyboard. */
      const int n = atoi(line + 5);
      for (int i = 0; i < n; ++i) tap_key(kb, KEY_A + i % 3);
      printf("driver: keys n=%d\n", n);
    } else if (strncmp(line, "play", 4) == 0 && next < cases) {
      struct expect e = {"", 0, 0, 0};
      pointer_cases[next].play(&e, pointer_cases[next].arg);
      clicks += e.clicks;
      printf("driver: case %s moves=%d wheel=%d msgs=%s\n", pointer_cases[next].name, e.moves,
             e.wheel, e.msgs[0] ? e.msgs : "-");
      ++next;
    } else {
      break;
    }
    fflush(stdout);
  }
  int sent = 3000;
  printf("driver: stream events=%d ms=%.0f\n", sent, stream_moves(mouse, sent, 1.0));
  fflush(stdout);
  if (!fgets(line, sizeof line, stdin)) return 0;
  double start = now_ms();
  for (sent = 0; sent < 8000; ++sent) {
    emit(mouse, EV_REL, REL_X, sent % 2 ? 3 : -3);
    emit(mouse, EV_REL, REL_Y, sent % 2 ? 3 : -3);
    syn(mouse);
    const double due = start + (sent + 1) * 0.125;
    const double wait = due - now_ms();
    if (wait > 0.05) {
      struct timespec ts = {0, (long)(wait * 1e6)};
      nanosleep(&ts, NULL);
    }
  }
  const double burst = now_ms() - start;
  sleep_ms(50);
  click(mouse, BTN_LEFT);
  printf("driver: burst events=%d ms=%.0f clicks=%d\n", sent, burst, clicks + 1);
  fflush(stdout);
  if (!fgets(line, sizeof line, stdin)) return 0;
  ioctl(kb, UI_DEV_DESTROY);
  ioctl(mouse, UI_DEV_DESTROY);
  ioctl(tablet, UI_DEV_DESTROY);
  ioctl(locked, UI_DEV_DESTROY);
  ioctl(g_touchscreen, UI_DEV_DESTROY);
  ioctl(g_pen, UI_DEV_DESTROY);
  ioctl(g_clickpad, UI_DEV_DESTROY);
  ioctl(g_tappad, UI_DEV_DESTROY);
  return 0;
}
