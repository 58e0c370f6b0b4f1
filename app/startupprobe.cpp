// SPDX-License-Identifier: MIT
#include "app/startupprobe.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

// Writes "what T" with the monotonic clock's nanoseconds.
void Stamp(const char* what) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%s %lld\n", what, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

// Ends the program when the queued key press reaches the window.
class CInputProbe : public QObject {
 public:
  explicit CInputProbe(QWidget* target) : target(target) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == target && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F35) {
      Stamp("input");
      std::fflush(nullptr);
      ::_exit(0);
    }
    return false;
  }

 private:
  QWidget* target;
};

}  // namespace

void NoteFirstBoardPainted(QWidget* view) {
  static const bool quitAfterPaint = qEnvironmentVariableIsSet("VANTOREL_QUIT_AFTER_PAINT");
  static const bool quitAfterInput = qEnvironmentVariableIsSet("VANTOREL_QUIT_AFTER_INPUT");
  if (quitAfterPaint) {
    Stamp("painted");
    std::fflush(nullptr);
    ::_exit(0);
  }
  if (quitAfterInput && QCoreApplication::instance()) {
    Stamp("painted");
    // A key no keyboard has, so that nothing in the game acts on it; it waits behind whatever
    // the program queued up to now, as a key pressed at this moment would.
    QCoreApplication::instance()->installEventFilter(new CInputProbe(view));
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_F35, Qt::NoModifier));
  }
}
