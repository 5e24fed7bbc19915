// A later start of the program while this copy is inside the animation test's
// ten-second wait: the wait handles events, so the hand-over is served at once.
#include <QApplication>
#include <QTimer>
#include <future>

#include "PageFixture.h"
#include "platform/instance/SingleInstance.h"

using namespace settings_test;
using platform::SingleInstance;

TEST_F(PageTest, LaterStartIsServedDuringTheAnimationTestsWait) {
  SingleInstance running(tmp.path(), QStringLiteral("k"));
  ASSERT_EQ(running.Claim(QStringLiteral("show")), SingleInstance::Result::Owner);
  QStringList callsWhenServed;
  running.OnCommand = [&](const QString&) {
    callsWhenServed = host.calls;
    core.clock.Advance(10000);  // lets the wait end
    return true;
  };
  std::future<SingleInstance::Result> later;
  bool timedOut = false;
  QTimer::singleShot(0, [&] {
    later = std::async(std::launch::async, [&] {
      SingleInstance second(tmp.path(), QStringLiteral("k"));
      return second.Claim(QStringLiteral("show"), 20000);
    });
    page->SpeedButton2->click();  // returns when the wait has ended
    QCoreApplication::exit(0);
  });
  QTimer::singleShot(30000, [&] {
    timedOut = true;
    core.clock.Advance(100000);
  });
  QApplication::exec();
  ASSERT_FALSE(timedOut) << "the hand-over was not served during the wait";
  ASSERT_TRUE(later.valid());
  EXPECT_EQ(later.get(), SingleInstance::Result::Delivered);
  EXPECT_EQ(callsWhenServed, (QStringList{"iconlist=ImageList2", "cycle=on", "balloon"}))
      << "served while the animation ran";
  EXPECT_EQ(host.calls.last(), QStringLiteral("cycle=off"));
}
