// Calls to the exported menu as any process on the session bus can make them:
// the round trip of each, and the processor time the user-interface thread
// spent on each (ui_cpu_ms: the thread's own clock, so a busy machine does not
// count). The calls run on a thread of their own; the menu answers on the main
// thread, as in the program.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/notify/DBusMenu.h"
#include "support/PrivateBus.h"

namespace {

PrivateBus g_bus;
QString g_menu;  // the exporter's unique name on the bus
constexpr int kEntries = 8;
clockid_t g_uiClock;

double UiCpuMs() {
  timespec t{};
  clock_gettime(g_uiClock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

QDBusMessage Call(const QString& method, const QList<QVariant>& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(g_menu, QStringLiteral("/MenuBar"),
                                                  QStringLiteral("com.canonical.dbusmenu"), method);
  m.setArguments(args);
  return QDBusConnection::connectToBus(g_bus.address, QStringLiteral("caller"))
      .call(m, QDBus::Block, 30000);
}

void Run(benchmark::State& state, const QString& method, const QList<QVariant>& args,
         bool refused) {
  Call(method, args);  // warm
  const double before = UiCpuMs();
  for (auto _ : state) {
    const QDBusMessage r = Call(method, args);
    if ((r.type() == QDBusMessage::ErrorMessage) != refused) {
      state.SkipWithError(qUtf8Printable(r.errorMessage()));
      break;
    }
  }
  state.counters["ui_cpu_ms"] =
      (UiCpuMs() - before) /
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

QList<int> Ids(int n) {
  QList<int> ids;
  for (int i = 0; i < n; ++i) ids << 1 + i % kEntries;
  return ids;
}

QStringList Names(int n) {
  QStringList names;
  for (int i = 0; i < n; ++i) names << QStringLiteral("name%1").arg(i);
  return names;
}

// What a host asks when it shows the menu.
void BM_GetLayout(benchmark::State& state) {
  Run(state, QStringLiteral("GetLayout"), {0, -1, QStringList{}}, false);
}
BENCHMARK(BM_GetLayout)->Unit(benchmark::kMillisecond);

void BM_GroupPropertiesOfTheMenu(benchmark::State& state) {
  Run(state, QStringLiteral("GetGroupProperties"),
      {QVariant::fromValue(Ids(kEntries)),
       QStringList{QStringLiteral("label"), QStringLiteral("enabled"), QStringLiteral("visible"),
                   QStringLiteral("type")}},
      false);
}
BENCHMARK(BM_GroupPropertiesOfTheMenu)->Unit(benchmark::kMillisecond);

// The largest request served: 256 ids x 32 names.
void BM_GroupPropertiesAtTheBound(benchmark::State& state) {
  Run(state, QStringLiteral("GetGroupProperties"), {QVariant::fromValue(Ids(256)), Names(32)},
      false);
}
BENCHMARK(BM_GroupPropertiesAtTheBound)->Unit(benchmark::kMillisecond);

// 20,000 ids x 20,000 names (a 320 KB message): refused.
void BM_GroupProperties20000x20000(benchmark::State& state) {
  Run(state, QStringLiteral("GetGroupProperties"), {QVariant::fromValue(Ids(20000)), Names(20000)},
      true);
}
BENCHMARK(BM_GroupProperties20000x20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (const QString error = g_bus.Start(); !error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(error));
    return 1;
  }
  QMenu menu;
  for (int i = 0; i < kEntries; ++i) menu.addAction(QStringLiteral("菜单项 %1").arg(i));
  QDBusConnection bus = QDBusConnection::connectToBus(g_bus.address, QStringLiteral("menu"));
  g_menu = bus.baseService();
  platform::DBusMenuExporter exporter(bus, QStringLiteral("/MenuBar"), &menu);

  pthread_getcpuclockid(pthread_self(), &g_uiClock);

  int rc = 0;
  std::thread runner([&] {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  });
  rc = QApplication::exec();
  runner.join();
  g_bus.Stop();
  return rc;
}
