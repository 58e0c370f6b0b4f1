// SPDX-License-Identifier: MIT
// What the host reads while it waits for a guest: the address to give the friend, or what
// stands in the way, as selectable lines in the chat window (which opens when hosting starts)
// and in a pane of the status bar of its own, until the guest joins.
#pragma once

#include <string>
#include <vector>

#include "platform/net/hostingstate.h"

class QMainWindow;

// The status bar's hosting pane (a QLabel) is found by this name.
inline constexpr char kHostingPaneName[] = "hostingPane";

// The chat lines of one state; the first one is also the status bar's. Nothing for the
// states that do not wait.
std::vector<std::string> HostingLines(const CHostingState& state);

// Shows every hosting state in `frame`'s chat window and status bar.
void InstallHostingMessages(QMainWindow* frame);
