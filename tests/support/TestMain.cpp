#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/Services.h"

namespace {

// A unit test takes seconds. One still running long after that has hung: it
// says where, with every thread's stack, before ctest's limit ends it without
// a word.
constexpr int kHungAfterSeconds = 240;

void WatchForAHang() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(kHungAfterSeconds));
    std::fprintf(stderr, "test still running after %d s: the stacks of its threads follow\n",
                 kHungAfterSeconds);
    std::fflush(stderr);
    const std::string gdb = "timeout 60 gdb -q -batch -p " + std::to_string(getpid()) +
                            " -ex 'thread apply all bt' 1>&2";
    if (std::system(gdb.c_str()) != 0) std::fprintf(stderr, "(gdb could not show them)\n");
    std::abort();
  }).detach();
}

}  // namespace

// Every unit test runs with one application object on the offscreen platform.
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  WatchForAHang();
  platform::Application app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Talvenor"));
  return RUN_ALL_TESTS();
}
