// SPDX-License-Identifier: MIT
#include "remote/hostingmessages.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSizePolicy>
#include <QStatusBar>

#include "remote/chatbar.h"

namespace {

// The status bar's pane for the address while hosting: a permanent one, which the
// temporary texts of menus and tool tips never cover or clear. It takes no width of its own
// from the window: a text longer than the pane is cut, the whole of it is the pane's tip.
QLabel* HostingPane(QMainWindow* frame) {
  QStatusBar* bar = frame->statusBar();
  if (auto* pane = bar->findChild<QLabel*>(kHostingPaneName, Qt::FindDirectChildrenOnly)) {
    return pane;
  }
  auto* pane = new QLabel(bar);
  pane->setObjectName(kHostingPaneName);
  pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  pane->setTextFormat(Qt::PlainText);  // addresses and rooms are the user's or a server's text
  pane->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pane->hide();
  bar->addPermanentWidget(pane, 1);
  return pane;
}

// Turns a hosting state into lines of text and shows them to the host. The text depends on the
// phase, then on whether the game is open to the internet, then on the router's outcome. A
// listener puts the first line in the status bar and, once the router has been asked, all of them
// in the chat; an empty result means the waiting is over. A host with a colon is bracketed before
// its port, so ::1 with 4000 reads [::1]:4000.
std::string WithPort(const std::string& host, uint16_t port) {
  return host.find(':') != std::string::npos ? "[" + host + "]:" + std::to_string(port)
                                             : host + ":" + std::to_string(port);
}

}  // namespace

std::vector<std::string> HostingLines(const CHostingState& state) {
  using EPhase = CHostingState::EPhase;
  using EOutcome = CPortMapping::EOutcome;
  const std::string port = std::to_string(state.port);
  const std::string waiting = "Waiting for a player. ";
  std::vector<std::string> lines;
  switch (state.phase) {
    case EPhase::GUEST_JOINED:
    case EPhase::ENDED:
      return {};
    case EPhase::ASKING_ROUTER:
      return {waiting + "Asking the router to open TCP port " + port + "..."};
    case EPhase::WAITING:
    case EPhase::ANSWERED:
      break;
  }
  if (state.lobby) {
    const std::string direct = "a player can join you at " + state.lobbyAddress;
    return {waiting + (state.lobbyRoom.empty()
                           ? "A player can join you at " + state.lobbyAddress
                           : "Your game is open in " + state.lobbyRoom + "; " + direct)};
  }
  const std::string local =
      state.localAddress.empty() ? std::string() : WithPort(state.localAddress, state.port);
  // Over the internet on loopback alone no router can help: only this machine can join.
  if (state.internet && state.loopbackOnly) {
    return {waiting + "Only this machine can join" + (local.empty() ? "" : ", at " + local)};
  }
  if (!state.internet) {
    lines.push_back(waiting + (local.empty() ? std::string("Your port: TCP " + port)
                                             : "Your address on the local network: " + local));
    return lines;
  }
  const EOutcome outcome = state.mapping ? state.mapping->outcome : EOutcome::NO_ROUTER;
  switch (outcome) {
    case EOutcome::MAPPED:
      lines.push_back(waiting + "Your address on the internet: " +
                      WithPort(state.mapping->externalAddress, state.mapping->externalPort));
      break;
    case EOutcome::HIDDEN:
      lines.push_back(waiting +
                      "Your provider's network hides this machine: a friend cannot reach it "
                      "from the internet");
      break;
    case EOutcome::NO_ROUTER:
      lines.push_back(waiting + "Open TCP port " + port +
                      " on your router to be reached from the internet");
      break;
  }
  if (!state.ipv6Address.empty()) {
    lines.push_back("Your IPv6 address on the internet: " +
                    WithPort(state.ipv6Address, state.port));
  }
  if (!local.empty()) {
    lines.push_back("Your address on the local network: " + local);
  }
  return lines;
}

void InstallHostingMessages(QMainWindow* frame) {
  QPointer<QMainWindow> window(frame);
  SetHostingListener([window](const CHostingState& state) {
    if (window.isNull()) {
      return;
    }
    const std::vector<std::string> lines = HostingLines(state);
    QLabel* pane = HostingPane(window.data());
    if (lines.empty()) {
      pane->clear();
      pane->hide();
      return;
    }
    const QString first = QString::fromStdString(lines.front());
    pane->setText(first);
    pane->setToolTip(first);
    pane->setAccessibleName(first);
    pane->show();
    // The chat opens with hosting; the lines that only say "asking" stay in the status bar.
    OpenChatBarIn(window.data());
    if (state.phase == CHostingState::EPhase::ASKING_ROUTER) {
      return;
    }
    for (const std::string& line : lines) {
      AppendChatLineNow(line.c_str(), false);
    }
  });
}
