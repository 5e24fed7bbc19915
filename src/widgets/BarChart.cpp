#include "widgets/BarChart.h"

#include <QLibrary>
#include <memory>

namespace widgets {

BarChartMaker LoadBarChartLibrary(const QString& path, QString* error) {
  using Entry = TBarChartView* (*)(QWidget*);
  // Never unloaded: the views it made live on.
  QLibrary library(path);
  const auto entry = reinterpret_cast<Entry>(library.resolve(kBarChartEntry));
  if (!entry) {
    if (error) *error = library.errorString();
    return {};
  }
  return [entry](QWidget* parent) { return entry(parent); };
}

BarChartMaker BarChartOnFirstUse(const QString& path) {
  struct Loaded {
    bool tried = false;
    BarChartMaker make;
  };
  auto loaded = std::make_shared<Loaded>();
  return [loaded, path](QWidget* parent) -> TBarChartView* {
    if (!loaded->tried) {
      loaded->tried = true;
      QString error;
      loaded->make = LoadBarChartLibrary(path, &error);
      if (!loaded->make) qWarning("talvenor: no charts: %s", qUtf8Printable(error));
    }
    return loaded->make ? loaded->make(parent) : nullptr;
  };
}

}  // namespace widgets
