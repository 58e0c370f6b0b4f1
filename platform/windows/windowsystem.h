// SPDX-License-Identifier: MIT
// Starting Qt's application object, which opens the window system. When no display can be
// opened (no DISPLAY, a display that does not answer, a platform that does not exist), Qt
// would print its own messages and abort; here the program ends with one line that says so
// and exit status 2, as the other refusals of its command line do.
#pragma once

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

// The application object. On a failure to open the display it does not return: it prints
// DisplayFailureLine and ends the process with status 2. Qt's own messages while it starts are
// held back and passed on once it has started.
std::unique_ptr<QApplication> OpenWindowSystem(int& argc, char** argv, const std::string& program,
                                               const std::string& displayOption);

// The one line: "<program>: cannot open the display <name>: <why>", the name left out when
// there is none. `displayOption` is the value of -display (else DISPLAY's value stands for the
// name); `messages` are what Qt said while it failed, its final message last.
std::string DisplayFailureLine(const std::string& program, const std::string& displayOption,
                               const char* displayVariable,
                               const std::vector<std::string>& messages);
