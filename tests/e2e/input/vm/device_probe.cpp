// Runs inside the test machine: loads the real hook libraries from its own
// folder, gives them the posting function the program would, and tells what
// they posted. Standard input: "report" prints the totals once nothing has been
// posted for a moment; "case" likewise the messages since the last "case" or report;
// "desktop NAME" starts the mouse hook anew on that desktop; "quit" stops the
// hooks and ends.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr std::uint32_t kKeyMsg = 1124, kMouseMsg = 1224;

std::mutex g_lock;
int g_keyDowns = 0, g_repeats = 0, g_keyUps = 0, g_clicks = 0, g_buttonUps = 0, g_wheel = 0,
    g_moves = 0, g_xbuttons = 0;
double g_travel = 0, g_lastX = 0, g_lastY = 0;
bool g_seenMouse = false;
std::atomic<std::int64_t> g_lastPostMs{0};
const std::int32_t* (*g_getData)() = nullptr;
std::string g_keys;  // the virtual-key codes of the first presses, as text
// Since the last "case": the button messages with their positions, the moves
// and the wheel steps.
std::string g_caseMsgs;
int g_caseMoves = 0, g_caseWheel = 0;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The program's posting function, as the libraries look it up.
extern "C" __attribute__((visibility("default"))) int TalvenorPostMessage(std::uintptr_t,
                                                                          std::uint32_t msg,
                                                                          std::uintptr_t wParam,
                                                                          std::intptr_t lParam) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_lastPostMs = NowMs();
  if (msg == kKeyMsg) {
    const auto data = static_cast<std::uint32_t>(lParam);
    if (data & 0x80000000u) {
      ++g_keyUps;
    } else {
      ++g_keyDowns;
      if (data & 0x40000000u)
        ++g_repeats;
      else
        g_keys += std::to_string(wParam) + ",";
    }
  } else if (msg == kMouseMsg) {
    // Read at posting time: the block holds this message's position.
    const std::int32_t* block = g_getData();
    const double x = block[0], y = block[1];
    if (g_seenMouse) g_travel += std::hypot(x - g_lastX, y - g_lastY);
    g_seenMouse = true;
    g_lastX = x;
    g_lastY = y;
    if (wParam == 512)
      ++g_caseMoves;
    else if (wParam == 522 || wParam == 526)
      ++g_caseWheel;
    else
      g_caseMsgs += (g_caseMsgs.empty() ? "" : ";") + std::to_string(wParam) + "@" +
                    std::to_string(block[0]) + "," + std::to_string(block[1]);
    switch (wParam) {
      case 512:
        ++g_moves;
        break;
      case 513:
      case 516:
      case 519:
        ++g_clicks;
        break;
      case 514:
      case 517:
      case 520:
        ++g_buttonUps;
        break;
      case 522:
      case 526:
        ++g_wheel;
        break;
      case 523:
        ++g_xbuttons;
        break;
      default:
        break;
    }
  }
  return 1;
}

int main(int argc, char** argv) {
  std::string dir = argv[0];
  dir = dir.substr(0, dir.rfind('/') + 1);
  void* key = dlopen((dir + "libkeyboardhook.so").c_str(), RTLD_NOW);
  void* mouse = dlopen((dir + "libmousehook.so").c_str(), RTLD_NOW);
  if (!key || !mouse) {
    std::printf("probe: cannot load the libraries: %s\n", dlerror());
    return 2;
  }
  auto keyStart = reinterpret_cast<bool (*)(std::uintptr_t, std::uint32_t, bool)>(
      dlsym(key, "KeyboardHook_Start"));
  auto keyStop = reinterpret_cast<bool (*)()>(dlsym(key, "KeyboardHook_Stop"));
  auto mouseStart = reinterpret_cast<bool (*)(std::uintptr_t, std::uint32_t, bool)>(
      dlsym(mouse, "MouseHook_Start"));
  auto mouseStop = reinterpret_cast<bool (*)()>(dlsym(mouse, "MouseHook_Stop"));
  g_getData = reinterpret_cast<const std::int32_t* (*)()>(dlsym(mouse, "MouseHook_GetData"));
  if (!keyStart || !keyStop || !mouseStart || !mouseStop || !g_getData) {
    std::printf("probe: the libraries lack their functions\n");
    return 2;
  }
  const bool k = keyStart(1, kKeyMsg, false);
  const bool m = mouseStart(2, kMouseMsg, false);
  std::printf("probe: start key=%d mouse=%d\n", k, m);
  std::fflush(stdout);
  (void)argc;

  // Waits for quiet: what was played has arrived once nothing comes for 500 ms.
  auto quiet = [] {
    const std::int64_t limit = NowMs() + 20000;
    while (NowMs() - g_lastPostMs.load() < 500 && NowMs() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "case") {
      quiet();
      std::lock_guard<std::mutex> lock(g_lock);
      std::printf("probe: case moves=%d wheel=%d msgs=%s\n", g_caseMoves, g_caseWheel,
                  g_caseMsgs.empty() ? "-" : g_caseMsgs.c_str());
      std::fflush(stdout);
      g_caseMsgs.clear();
      g_caseMoves = g_caseWheel = 0;
    } else if (line == "report") {
      quiet();
      std::lock_guard<std::mutex> lock(g_lock);
      std::printf(
          "probe: report keydowns=%d repeats=%d keyups=%d clicks=%d buttonups=%d wheel=%d "
          "xbuttons=%d moves=%d travel=%.2f x=%.0f y=%.0f keys=%s\n",
          g_keyDowns, g_repeats, g_keyUps, g_clicks, g_buttonUps, g_wheel, g_xbuttons, g_moves,
          g_travel, g_lastX, g_lastY, g_keys.c_str());
      std::fflush(stdout);
      g_caseMsgs.clear();
      g_caseMoves = g_caseWheel = 0;
    } else if (line == "cpu") {
      // This process's processor time so far (every thread), in milliseconds.
      long utime = 0, stime = 0;
      if (FILE* f = std::fopen("/proc/self/stat", "r")) {
        char buf[1024] = {};
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        const char* p = std::strrchr(buf, ')');
        // Fields after the name: state is the 3rd; utime and stime the 14th and 15th.
        if (p)
          std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime);
      }
      const long hz = sysconf(_SC_CLK_TCK);
      std::printf("probe: cpu ms=%ld\n", (utime + stime) * 1000 / (hz > 0 ? hz : 100));
      std::fflush(stdout);
    } else if (line.rfind("desktop ", 0) == 0) {
      // The mouse hook starts anew on the named desktop ("-": none named).
      const std::string desktop = line.substr(8);
      const bool stopped = mouseStop();
      if (desktop == "-")
        unsetenv("XDG_CURRENT_DESKTOP");
      else
        setenv("XDG_CURRENT_DESKTOP", desktop.c_str(), 1);
      const bool started = mouseStart(2, kMouseMsg, false);
      std::printf("probe: desktop %s stop=%d start=%d\n", desktop.c_str(), stopped, started);
      std::fflush(stdout);
    } else if (line == "quit") {
      break;
    }
  }
  const bool ks = keyStop(), ms = mouseStop();
  std::printf("probe: stop key=%d mouse=%d\n", ks, ms);
  std::fflush(stdout);
  return 0;
}
