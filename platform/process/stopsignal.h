// SPDX-License-Identifier: MIT
// SIGTERM (a logout that ends the process, `kill`, a service manager) turned into a call on
// the user-interface thread: the signal handler only writes one byte to a pipe, and a socket
// notifier reads it in the event loop, where the program may save and quit as at any exit.
#pragma once

#include <functional>

class QObject;

// Calls `then` in `context`'s thread each time the process receives SIGTERM, for as long as
// `context` lives (the handler is set once per process; a later context takes over). False, with
// the reason on the error output, when the pipe or the handler cannot be set up (the signal then
// ends the process as it would by default).
bool WhenToldToStop(QObject* context, std::function<void()> then);
