// SPDX-License-Identifier: MIT
// Calls handed from a worker thread (the audio thread, the port mapper's) to the thread of an
// object, through that thread's event loop. The calls and what they capture travel in a queue
// of our own under a lock of our own, and only a bare wake-up goes through Qt's event queue:
// so the hand-over is one that the thread sanitizer sees, where Qt's own locks are hidden
// from it (the Qt libraries are not built with it).
#pragma once

#include <QObject>
#include <functional>
#include <mutex>
#include <vector>

class CMailbox : public QObject {
  Q_OBJECT

 public:
  // The mailbox of `owner`, made on its thread as its child on first use and gone with it.
  // Called on `owner`'s thread.
  static CMailbox* Of(QObject* owner);

  explicit CMailbox(QObject* parent = nullptr);
  ~CMailbox() override;

  // From any thread, while the mailbox lives (the caller makes sure of it): `call` runs on the
  // mailbox's thread, after the calls posted before it, unless the mailbox goes first.
  void Post(std::function<void()> call);

 private:
  Q_INVOKABLE void Deliver();

  std::mutex mutex;
  std::vector<std::function<void()>> calls;
};
