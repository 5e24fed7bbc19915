// Calls to the exported menu as any process on the session bus can make them:
// the round trip of each, and the longest the user-interface thread was held
// meanwhile (the largest gap between the ticks of a 1 ms timer there, in
// ui_hold_ms). The calls run on a thread of their own; the menu answers on the
// main thread, as in the program.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/notify/DBusMenu.h"
#include "support/PrivateBus.h"

namespace {

PrivateBus g_bus;
QString g_menu;  // the exporter's unique name on the bus
constexpr int kEntries = 8;
std::atomic<qint64> g_longestGapNs{0};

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
  g_longestGapNs = 0;
  for (auto _ : state) {
    const QDBusMessage r = Call(method, args);
    if ((r.type() == QDBusMessage::ErrorMessage) != refused) {
      state.SkipWithError(qUtf8Printable(r.errorMessage()));
      break;
    }
  }
  state.counters["ui_hold_ms"] = static_cast<double>(g_longestGapNs.load()) / 1e6;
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

  QElapsedTimer sinceTick;
  sinceTick.start();
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 gap = sinceTick.nsecsElapsed();
    sinceTick.restart();
    if (gap > g_longestGapNs) g_longestGapNs = gap;
  });
  probe.start(1);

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
