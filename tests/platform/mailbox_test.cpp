// SPDX-License-Identifier: MIT
// Calls handed from a worker thread to the owner's thread. Under the thread sanitizer the first
// test shows the hand-over: the calls carry what the worker built, read on the owner's thread
// while the worker still runs.
#include "platform/process/mailbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks a mailbox attached to a QObject: calls posted to it wait in a queue until the owner's
// event loop runs them. The tests pump that loop themselves through qWaitFor or processEvents, so
// nothing posted runs before such a call. They cover order and thread, calls still waiting when
// the owner dies, and a call that destroys the owner.
TEST(MailboxTest, CallsFromAnotherThreadRunOnTheOwnersThreadInOrder) {
  QObject owner;
  CMailbox* box = CMailbox::Of(&owner);
  EXPECT_EQ(CMailbox::Of(&owner), box);
  EXPECT_EQ(box->parent(), &owner);
  constexpr int kCalls = 200;
  std::vector<std::string> seen;
  bool elsewhere = false;
  const std::thread::id main = std::this_thread::get_id();
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) {
      auto text = std::make_unique<std::string>("call " + std::to_string(i));
      box->Post([&, text = std::shared_ptr<std::string>(std::move(text))] {
        elsewhere = elsewhere || std::this_thread::get_id() != main;
        seen.push_back(*text);
      });
    }
  });
  // The wait comes before join() because it pumps the loop, so calls run while the worker may
  // still be posting.
  const bool all = QTest::qWaitFor([&] { return seen.size() == size_t{kCalls}; }, 20000);
  worker.join();
  ASSERT_TRUE(all) << seen.size() << " calls of " << kCalls << " arrived";
  EXPECT_FALSE(elsewhere);
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(seen[static_cast<size_t>(i)], "call " + std::to_string(i));
  }
}

TEST(MailboxTest, CallsStillQueuedGoWithTheOwnerUnrun) {
  auto owner = std::make_unique<QObject>();
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> held = token;
  bool ran = false;
  // After the join the queued call holds the only strong reference, since token was moved into the
  // thread and copied into the call; held then shows whether that call was destroyed.
  std::thread([&, box = CMailbox::Of(owner.get()), token = std::move(token)] {
    box->Post([&ran, token] { ran = true; });
  }).join();
  owner.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(held.expired()) << "the queued call was not destroyed with the mailbox";
}

TEST(MailboxTest, ACallThatTakesTheOwnerAwayEndsItsBatch) {
  auto owner = std::make_unique<QObject>();
  CMailbox* box = CMailbox::Of(owner.get());
  int ran = 0;
  box->Post([&] {
    ++ran;
    owner.reset();
  });
  // Run after the owner had gone, this call would make ran 11 instead of 1.
  box->Post([&] { ran += 10; });
  EXPECT_EQ(ran, 0) << "a call ran before the event loop";
  EXPECT_TRUE(QTest::qWaitFor([&] { return owner == nullptr; }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 1);
}

}  // namespace
