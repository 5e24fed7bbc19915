#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// The unit tests' one way to wait: the event loop runs until done() holds.
// False when it still does not after limitMs, a limit that only catches a hang
// (or, given short, bounds a test that proves an absence).
template <class Pred>
bool PumpUntil(Pred done, int limitMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}
