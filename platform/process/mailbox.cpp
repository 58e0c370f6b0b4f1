// SPDX-License-Identifier: MIT
#include "platform/process/mailbox.h"

#include <QMetaObject>
#include <QPointer>
#include <utility>

namespace {
constexpr const char* kMailboxName = "vantorel-mailbox";
}  // namespace

CMailbox* CMailbox::Of(QObject* owner) {
  if (auto* box = owner->findChild<CMailbox*>(kMailboxName, Qt::FindDirectChildrenOnly)) {
    return box;
  }
  auto* box = new CMailbox(owner);
  box->setObjectName(kMailboxName);
  return box;
}

CMailbox::CMailbox(QObject* parent) : QObject(parent) {}

CMailbox::~CMailbox() {
  // Taken so that the wake-ups still queued, which Qt drops next, come after every Post; the
  // calls never run are destroyed after it is let go.
  std::vector<std::function<void()>> dropped;
  std::lock_guard lock(mutex);
  dropped.swap(calls);
}

void CMailbox::Post(std::function<void()> call) {
  std::lock_guard lock(mutex);
  calls.push_back(std::move(call));
  if (calls.size() == 1) {
    // Under the lock, so that the wake-up Qt makes here is handed over with the calls. By
    // name: the wake-up is then made and read by Qt alone.
    QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
  }
}

void CMailbox::Deliver() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex);
    batch.swap(calls);
  }
  const QPointer<CMailbox> alive(this);
  for (const std::function<void()>& call : batch) {
    if (!alive) {
      return;  // a call took the mailbox's owner away: the calls after it are for no one
    }
    call();
  }
}

// The meta-object here rather than in the library's shared moc file, so that a program taking
// the mailbox takes nothing else of the library with it.
#include "moc_mailbox.cpp"
