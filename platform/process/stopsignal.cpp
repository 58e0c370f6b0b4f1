// SPDX-License-Identifier: MIT
#include "platform/process/stopsignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Carries SIGTERM from the handler to the event loop through one pipe for the whole process; -1
// marks it as not yet made.
int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  // write() may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a call to come: the byte may be dropped.
  [[maybe_unused]] const ssize_t written = write(g_stopPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool WhenToldToStop(QObject* context, std::function<void()> then) {
  if (g_stopPipe[0] < 0) {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
        sigaction(SIGTERM, &action, nullptr) != 0) {
      std::fprintf(stderr, "vantorel: SIGTERM will end the program without saving: %s\n",
                   std::strerror(errno));
      return false;
    }
  }
  auto* notifier = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [then = std::move(then)] {
    char bytes[16];
    // The pipe does not block, so read() fails once it is empty and ends the loop; signals that
    // arrived close together may thus give a single call.
    while (read(g_stopPipe[0], bytes, sizeof bytes) > 0) {
    }
    then();
  });
  return true;
}
