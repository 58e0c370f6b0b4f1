// SPDX-License-Identifier: MIT
// Remote play in the window: the Remote Play and Choose A Session dialogs, the chat window and
// its place, Enter in the chat input, and the view's connection flow over the in-memory
// session service, with the other machine played by the test.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/vantoreldoc.h"
#include "app/vantorelview.h"
#include "app/windowshell.h"
#include "mainwnd/commands.h"
#include "mainwnd/mainframe.h"
#include "platform/net/netmodule.h"
#include "platform/windows/dialogtemplate.h"
#include "records/history.h"
#include "records/matchplaydlg.h"
#include "records/settings.h"
#include "remote/chatbar.h"
#include "remote/connectdlgs.h"
#include "remote/hostingmessages.h"
#include "remote/protocol.h"
#include "remote/remotesession.h"
#include "res/dialogs.h"
#include "session/globals.h"
#include "support/remote_support.h"

namespace {

CFakeNetwork* g_network = nullptr;
CFakeProviders* g_fakeProviders = nullptr;

std::unique_ptr<CSessionProviders> MakeFakeProviders() {
  auto providers = std::make_unique<CFakeProviders>(*g_network);
  g_fakeProviders = providers.get();
  return providers;
}

int FixedClock() {
  return 17;
}

// Answers the modal dialogs that come up, in order, each with its own step.
class CModalScript {
 public:
  explicit CModalScript(std::vector<std::function<void(QWidget*)>> steps)
      : steps(std::move(steps)) {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
    timer.start();
  }
  size_t Done() const { return next; }
  std::vector<std::string> seen;  // class names of the dialogs answered

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last || next >= steps.size()) {
      return;
    }
    last = modal;
    seen.emplace_back(modal->metaObject()->className());
    steps[next++](modal);
  }
  std::vector<std::function<void(QWidget*)>> steps;
  size_t next = 0;
  QWidget* last = nullptr;
  QTimer timer;
};

class RemoteWindowTest : public ::testing::Test {
 protected:
  RemoteWindowTest()
      : dir(std::filesystem::temp_directory_path() /
            ("vantorel-remote-ui-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(dir);
    g_clockSum = FixedClock;
    g_network = &network;
    previousProviders = g_makeSessionProviders;
    g_makeSessionProviders = MakeFakeProviders;
    document = std::make_unique<CVantorelDoc>((dir / "Qorb.ini").string());
    shell = std::make_unique<CWindowShell>();
    frame = std::make_unique<CMainFrame>();
    view = new CVantorelView(frame.get());
    frame->SetView(view);
    frame->setGeometry(100, 100, 600, 500);
    frame->show();
    view->OnInitialUpdate();
    g_settings->soundOn = 0;
    SetPromptHook([this](const QString& prompt) { prompts.push_back(prompt.toStdString()); });
  }
  ~RemoteWindowTest() override {
    SetPromptHook({});
    frame.reset();
    shell.reset();
    document.reset();
    g_makeSessionProviders = previousProviders;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // A host on the fake network, played by the test.
  CFakeService& Host(const char* name) {
    hostService = std::make_unique<CFakeService>(network);
    hostService->CreateSession(APPLICATION_GUID, name, 2);
    hostService->CreatePlayer(name, hostPlayer);
    return *hostService;
  }
  // The records the host has received, taken out of its queue.
  std::vector<CPosition> HostReceived() {
    std::vector<CPosition> records;
    uint8_t image[CPosition::IMAGE_SIZE];
    PlayerId from = 0;
    size_t size = sizeof image;
    while (hostService->Receive(from, image, size)) {
      CPosition record(MSG_NONE, nullptr, "");
      record.SetImage(image);
      records.push_back(record);
      size = sizeof image;
    }
    return records;
  }
  // The user picks remote play, "Connect To A Session" and the first session listed.
  void JoinThroughTheDialogs() {
    CModalScript script({
        [](QWidget* w) {
          auto* d = qobject_cast<CMatchPlayDlg*>(w);
          d->CheckRadio(IDC_REMOTE);
          d->accept();
        },
        [](QWidget* w) {
          auto* d = qobject_cast<CRemotePlayDlg*>(w);
          d->CheckRadio(IDC_JOIN_SESSION);
          d->accept();
        },
        [](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); },
    });
    view->OnCommand(ID_GAME_MATCH);
  }
  void Enter() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(g_chatBar ? g_chatBar->Input() : static_cast<QWidget*>(view), &press);
  }

  std::filesystem::path dir;
  CFakeNetwork network;
  std::unique_ptr<CSessionProviders> (*previousProviders)() = nullptr;
  std::unique_ptr<CVantorelDoc> document;
  std::unique_ptr<CWindowShell> shell;
  std::unique_ptr<CMainFrame> frame;
  CVantorelView* view = nullptr;
  std::unique_ptr<CFakeService> hostService;
  PlayerId hostPlayer = 0;
  std::vector<std::string> prompts;
};

CHostingState Hosting(CHostingState::EPhase phase, bool internet,
                      std::optional<CPortMapping::EOutcome> outcome = std::nullopt) {
  CHostingState state;
  state.phase = phase;
  state.internet = internet;
  state.port = 28470;
  state.localAddress = "192.168.1.20";
  if (outcome) {
    CPortMapping mapping;
    mapping.outcome = *outcome;
    mapping.externalAddress =
        *outcome == CPortMapping::EOutcome::HIDDEN ? "100.64.3.9" : "203.0.113.5";
    mapping.externalPort = 28470;
    state.mapping = mapping;
  }
  return state;
}

TEST(HostingLines, SayWhatToTellTheFriendOrWhatStandsInTheWay) {
  using EPhase = CHostingState::EPhase;
  using EOutcome = CPortMapping::EOutcome;
  const std::string local = "Your address on the local network: 192.168.1.20:28470";
  struct Case {
    const char* name;
    CHostingState state;
    std::vector<std::string> lines;
  };
  CHostingState withIPv6 = Hosting(EPhase::ANSWERED, true, EOutcome::MAPPED);
  withIPv6.ipv6Address = "2001:db8::5";
  CHostingState otherPort = Hosting(EPhase::ANSWERED, true, EOutcome::MAPPED);
  otherPort.mapping->externalPort = 40000;
  CHostingState loopback = Hosting(EPhase::WAITING, true);
  loopback.loopbackOnly = true;
  loopback.localAddress = "127.0.0.1";
  CHostingState loopbackLocal = loopback;
  loopbackLocal.internet = false;
  CHostingState noLocal = Hosting(EPhase::WAITING, false);
  noLocal.localAddress.clear();
  CHostingState lobby;
  lobby.lobby = true;
  lobby.lobbyAddress = "host@example.org";
  lobby.lobbyRoom = "games@conference.example.org";
  CHostingState lobbyNoRoom = lobby;
  lobbyNoRoom.lobbyRoom.clear();
  CHostingState lobbyJoined = lobby;
  lobbyJoined.phase = EPhase::GUEST_JOINED;
  const Case cases[] = {
      {"mapped",
       Hosting(EPhase::ANSWERED, true, EOutcome::MAPPED),
       {"Waiting for a player. Your address on the internet: 203.0.113.5:28470", local}},
      {"the router gave another port",
       otherPort,
       {"Waiting for a player. Your address on the internet: 203.0.113.5:40000", local}},
      {"with IPv6",
       withIPv6,
       {"Waiting for a player. Your address on the internet: 203.0.113.5:28470",
        "Your IPv6 address on the internet: [2001:db8::5]:28470", local}},
      {"no router",
       Hosting(EPhase::ANSWERED, true, EOutcome::NO_ROUTER),
       {"Waiting for a player. Open TCP port 28470 on your router to be reached from the "
        "internet",
        local}},
      {"mapping off",
       Hosting(EPhase::WAITING, true),
       {"Waiting for a player. Open TCP port 28470 on your router to be reached from the "
        "internet",
        local}},
      {"provider's NAT",
       Hosting(EPhase::ANSWERED, true, EOutcome::HIDDEN),
       {"Waiting for a player. Your provider's network hides this machine: a friend cannot "
        "reach it from the internet",
        local}},
      {"asking",
       Hosting(EPhase::ASKING_ROUTER, true),
       {"Waiting for a player. Asking the router to open TCP port 28470..."}},
      {"local network",
       Hosting(EPhase::WAITING, false),
       {"Waiting for a player. Your address on the local network: 192.168.1.20:28470"}},
      {"local network, no address", noLocal, {"Waiting for a player. Your port: TCP 28470"}},
      {"loopback only, over the internet",
       loopback,
       {"Waiting for a player. Only this machine can join, at 127.0.0.1:28470"}},
      {"loopback only, on the local network",
       loopbackLocal,
       {"Waiting for a player. Your address on the local network: 127.0.0.1:28470"}},
      {"online lobby, in a room",
       lobby,
       {"Waiting for a player. Your game is open in games@conference.example.org; a player "
        "can join you at host@example.org"}},
      {"online lobby, no room",
       lobbyNoRoom,
       {"Waiting for a player. A player can join you at host@example.org"}},
      {"online lobby, joined", lobbyJoined, {}},
      {"joined", Hosting(EPhase::GUEST_JOINED, true, EOutcome::MAPPED), {}},
      {"ended", Hosting(EPhase::ENDED, true, EOutcome::MAPPED), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostingLines(c.state), c.lines) << c.name;
  }
}

// The program's own providers load the network module when first asked. Where it is missing
// (beside this test program it is), remote play offers no provider and makes no service, and
// the reason is told once on standard error.
TEST(NetworkModule, MissingItLeavesRemotePlayWithoutProvidersAndSaysSoOnce) {
  CNetworkModuleProviders providers;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(providers.Enumerate().empty());
  EXPECT_EQ(providers.CreateService(CGuid::Create()), nullptr);
  EXPECT_TRUE(providers.Enumerate().empty());
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string line = "vantorel: remote play is not available: vantorel-network.so";
  EXPECT_EQ(said.find(line), 0u) << said;
  EXPECT_EQ(said.find(line, 1), std::string::npos) << said;
}

// What the status bar's hosting pane shows; empty while it is hidden.
std::string HostingPaneText(QMainWindow* frame) {
  const auto* pane = frame->statusBar()->findChild<QLabel*>(kHostingPaneName);
  return pane != nullptr && !pane->isHidden() ? pane->text().toStdString() : std::string();
}

TEST_F(RemoteWindowTest, HostingOpensTheChatWithTheAddressAndTheStatusBarSaysItUntilAGuestJoins) {
  const std::string mapped =
      "Waiting for a player. Your address on the internet: 203.0.113.5:28470";
  ASSERT_EQ(g_chatBar, nullptr);
  const int narrowest = frame->statusBar()->minimumSizeHint().width();
  // Asking: the status bar waits, the chat window opens empty.
  // The main window shows the states from its start.
  AnnounceHosting(Hosting(CHostingState::EPhase::ASKING_ROUTER, true));
  ASSERT_NE(g_chatBar, nullptr);
  EXPECT_EQ(g_chatBar->Transcript()->toPlainText(), "");
  EXPECT_EQ(HostingPaneText(frame.get()),
            "Waiting for a player. Asking the router to open TCP port 28470...");
  // The answer: selectable lines in the chat window, the first one in the status bar.
  AnnounceHosting(Hosting(CHostingState::EPhase::ANSWERED, true, CPortMapping::EOutcome::MAPPED));
  EXPECT_EQ(g_chatBar->Transcript()->toPlainText().toStdString(),
            mapped + "\nYour address on the local network: 192.168.1.20:28470");
  EXPECT_TRUE(g_chatBar->Transcript()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(HostingPaneText(frame.get()), mapped);
  // A menu's item, hovered and left, sends its (empty) tip to the window, and a temporary
  // message comes and goes: the address stays, beside the names and pieces.
  for (const QString& tip : {QString("Start New Game"), QString()}) {
    QStatusTipEvent event(tip);
    QApplication::sendEvent(frame.get(), &event);
    EXPECT_EQ(HostingPaneText(frame.get()), mapped);
  }
  frame->statusBar()->showMessage("a passing message");
  frame->statusBar()->clearMessage();
  EXPECT_EQ(HostingPaneText(frame.get()), mapped);
  // The address asks for no width of its own (only the spacing before its pane): the window
  // may stay as narrow as before.
  EXPECT_LE(frame->statusBar()->minimumSizeHint().width(), narrowest + 12);
  // A guest came: no more waiting; the chat keeps its lines.
  AnnounceHosting(Hosting(CHostingState::EPhase::GUEST_JOINED, true));
  EXPECT_EQ(HostingPaneText(frame.get()), "");
  EXPECT_EQ(g_chatBar->LineCount(), 2);
  // A second hosting uses the same pane.
  AnnounceHosting(Hosting(CHostingState::EPhase::ANSWERED, true, CPortMapping::EOutcome::MAPPED));
  EXPECT_EQ(HostingPaneText(frame.get()), mapped);
  EXPECT_EQ(frame->statusBar()->findChildren<QLabel*>(kHostingPaneName).size(), 1);
}

TEST_F(RemoteWindowTest, RemotePlayOpensWithTheNameCreateChosenAndTheFirstProviderSelected) {
  const CGuid zeta = *CGuid::Parse("{00000000-0000-0000-0000-00000000000A}");
  const CGuid alpha = *CGuid::Parse("{00000000-0000-0000-0000-00000000000B}");
  CRemotePlayDlg dialog({{zeta, "Zeta Link"}, {alpha, "Alpha Link"}}, frame.get());
  dialog.name = "Player";
  dialog.mode = 0;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "   Remote Play");
  EXPECT_EQ(dialog.ItemText(IDC_SESSION_PLAYER_NAME), "Player");
  EXPECT_TRUE(dialog.IsChecked(IDC_CREATE_SESSION));
  EXPECT_FALSE(dialog.IsChecked(IDC_JOIN_SESSION));
  ASSERT_EQ(dialog.ListCount(IDC_SESSION_LIST), 2);
  EXPECT_EQ(dialog.ListLineText(IDC_SESSION_LIST, 0), "Alpha Link");
  EXPECT_EQ(dialog.ListSelection(IDC_SESSION_LIST), 0);
  ASSERT_TRUE(dialog.providerGuid.has_value());
  EXPECT_EQ(*dialog.providerGuid, alpha);
  // Each line keeps its own provider through the sorting.
  dialog.SetListSelection(IDC_SESSION_LIST, 1);
  EXPECT_EQ(*dialog.providerGuid, zeta);

  // The name field takes ten characters.
  auto* edit = dialog.ItemAs<CEditControl>(IDC_SESSION_PLAYER_NAME);
  ASSERT_NE(edit, nullptr);
  edit->clear();
  QTest::keyClicks(edit, "ABCDEFGHIJK");
  EXPECT_EQ(edit->text(), "ABCDEFGHIJ");
}

TEST_F(RemoteWindowTest, RemotePlayWithoutProvidersEndsWithNoProvider) {
  CRemotePlayDlg dialog({}, frame.get());
  dialog.name = "Player";
  dialog.mode = 0;
  QTimer::singleShot(0, [&dialog] { dialog.accept(); });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(dialog.providerGuid.has_value());
  EXPECT_EQ(dialog.mode, 0);
}

TEST_F(RemoteWindowTest, ChooseASessionListsHostsSortedWithTheFirstPreselected) {
  CFakeService zed(network);
  zed.CreateSession(APPLICATION_GUID, "Zed", 2);
  CFakeService amy(network);
  amy.CreateSession(APPLICATION_GUID, "Amy", 2);
  CFakeService guest(network);
  CChooseSessionDlg dialog(guest, frame.get());
  dialog.show();
  ASSERT_EQ(dialog.ListCount(IDC_SESSION_LIST), 2);
  EXPECT_EQ(dialog.ListLineText(IDC_SESSION_LIST, 0), "Amy");
  EXPECT_EQ(dialog.ListSelection(IDC_SESSION_LIST), 0);
  ASSERT_TRUE(dialog.sessionGuid.has_value());
  EXPECT_EQ(dialog.sessionGuid->instance, amy.Self().desc.instance);
  EXPECT_STREQ(g_settings->opponentName, "Amy");
  EXPECT_FALSE(dialog.Item(IDC_TEXT)->isVisible());
  dialog.SetListSelection(IDC_SESSION_LIST, 1);
  EXPECT_EQ(dialog.sessionGuid->instance, zed.Self().desc.instance);

  // A rescan that finds nothing forgets the choice.
  zed.Close();
  amy.Close();
  QTest::mouseClick(dialog.ItemAs<QAbstractButton>(IDC_RESCAN), Qt::LeftButton);
  EXPECT_EQ(dialog.ListCount(IDC_SESSION_LIST), 0);
  EXPECT_FALSE(dialog.sessionGuid.has_value());
  EXPECT_EQ(dialog.ItemText(IDC_TEXT), "None Found Rescan?");
}

// A provider that shows each game's board and match and follows its sessions as they come and
// go (the online lobby does).
class CListingService : public CFakeService {
 public:
  explicit CListingService(CFakeNetwork& network) : CFakeService(network) {}
  bool EnumSessions(const CGuid& /*application*/, std::function<void(const CSessionDesc&)> found,
                    std::function<void()> done) override {
    for (const CSessionDesc& desc : sessions) {
      found(desc);
    }
    done();
    return true;
  }
  void WatchSessions(std::function<void()> changed) override { watcher = changed; }
  std::vector<CSessionDesc> sessions;
  std::function<void()> watcher;
};

TEST_F(RemoteWindowTest, ChooseASessionShowsTheGamesDetailsAndFollowsTheListKeepingTheChoice) {
  const CSessionDesc zed{CGuid::Create(), "Zed", "zed@example.org/a", "8 x 8, Best Of 3"};
  const CSessionDesc amy{CGuid::Create(), "Amy", "amy@example.org/b", "12 x 12, Up To 7"};
  const CSessionDesc bob{CGuid::Create(), "Bob", "bob@example.org/c", ""};
  CListingService guest(network);
  guest.sessions = {zed, amy};
  {
    CChooseSessionDlg dialog(guest, frame.get());
    dialog.show();
    ASSERT_TRUE(guest.watcher);
    ASSERT_EQ(dialog.ListCount(IDC_SESSION_LIST), 2);
    EXPECT_EQ(dialog.ListLineText(IDC_SESSION_LIST, 0), "Amy  (12 x 12, Up To 7)");
    EXPECT_EQ(dialog.ListLineText(IDC_SESSION_LIST, 1), "Zed  (8 x 8, Best Of 3)");
    // The opponent's name is the host's name alone, not the line.
    EXPECT_STREQ(g_settings->opponentName, "Amy");
    dialog.SetListSelection(IDC_SESSION_LIST, 1);
    EXPECT_STREQ(g_settings->opponentName, "Zed");

    // Amy's game fills, Bob's opens: Zed stays chosen on its new line.
    guest.sessions = {zed, bob};
    guest.watcher();
    ASSERT_EQ(dialog.ListCount(IDC_SESSION_LIST), 2);
    EXPECT_EQ(dialog.ListLineText(IDC_SESSION_LIST, 0), "Bob");
    ASSERT_TRUE(dialog.sessionGuid.has_value());
    EXPECT_EQ(dialog.sessionGuid->instance, zed.instance);
    EXPECT_EQ(dialog.ListSelection(IDC_SESSION_LIST), 1);

    // Zed's game goes too: the first line is chosen; then nothing is left.
    guest.sessions = {bob};
    guest.watcher();
    ASSERT_TRUE(dialog.sessionGuid.has_value());
    EXPECT_EQ(dialog.sessionGuid->instance, bob.instance);
    guest.sessions = {};
    guest.watcher();
    EXPECT_FALSE(dialog.sessionGuid.has_value());
    EXPECT_EQ(dialog.ItemText(IDC_TEXT), "None Found Rescan?");
  }
  // A closed dialog no longer follows the list.
  EXPECT_FALSE(guest.watcher);
}

// A game's name and detail come from the room: they are shown as they are, never read as a
// format or as markup.
TEST_F(RemoteWindowTest, ChooseASessionShowsOddNamesAndDetailsAsTheyAre) {
  CListingService guest(network);
  guest.sessions = {{CGuid::Create(), "%1 <b>x</b>", "odd@example.org/a", "%2 %1 & (y)"}};
  CChooseSessionDlg dialog(guest, frame.get());
  dialog.show();
  ASSERT_EQ(dialog.ListCount(IDC_SESSION_LIST), 1);
  EXPECT_EQ(dialog.ListLineText(IDC_SESSION_LIST, 0), "%1 <b>x</b>  (%2 %1 & (y))");
  EXPECT_STREQ(g_settings->opponentName, "%1 <b>x</b>");
}

TEST_F(RemoteWindowTest, ChooseASessionSaysWhenNoneIsFound) {
  CFakeService guest(network);
  CChooseSessionDlg dialog(guest, frame.get());
  dialog.show();
  EXPECT_EQ(dialog.ListCount(IDC_SESSION_LIST), 0);
  EXPECT_EQ(dialog.ItemText(IDC_TEXT), "None Found, Rescan?");
  EXPECT_TRUE(dialog.Item(IDC_TEXT)->isVisible());
  EXPECT_FALSE(dialog.sessionGuid.has_value());
}

// A search that knows why it found nothing says so in the prompt at once, not only after OK.
TEST_F(RemoteWindowTest, ChooseASessionSaysWhyItFoundNothing) {
  const std::pair<ESessionError, const char*> cases[] = {
      {ESessionError::BAD_ADDRESS, "Host Not Found, Rescan?"},
      {ESessionError::UNREACHABLE, "Host Not Answering, Rescan?"},
      {ESessionError::REFUSED, "Host Full, Rescan?"},
      {ESessionError::NONE, "None Found, Rescan?"},
  };
  for (const auto& [error, prompt] : cases) {
    network.enumError = error;
    CFakeService guest(network);
    CChooseSessionDlg dialog(guest, frame.get());
    dialog.show();
    EXPECT_EQ(dialog.ListCount(IDC_SESSION_LIST), 0);
    EXPECT_EQ(dialog.ItemText(IDC_TEXT), prompt);
    EXPECT_TRUE(dialog.Item(IDC_TEXT)->isVisible());
  }
  network.enumError = ESessionError::NONE;
}

TEST_F(RemoteWindowTest, TheChatWindowFirstFloatsAtTheMainWindowsBottomRightAndKeepsItsPlace) {
  g_settings->chatX = 0;
  g_settings->chatY = 0;
  g_settings->chatDocked = 0;
  view->OnCommand(ID_VIEW_CHAT);
  ASSERT_NE(g_chatBar, nullptr);
  EXPECT_EQ(g_chatBar->windowTitle(), "Chat");
  EXPECT_TRUE(g_chatBar->isFloating());
  const QRect main = frame->frameGeometry();
  const QSize bar = g_chatBar->frameGeometry().size();
  EXPECT_EQ(g_settings->chatX, main.right() - bar.width() + 1);
  EXPECT_EQ(g_settings->chatY, main.bottom() - bar.height() + 1);

  // Moved to (300, 200) and closed: the place is kept and used again.
  g_chatBar->move(300, 200);
  view->OnCommand(ID_VIEW_CHAT);
  EXPECT_EQ(g_chatBar, nullptr);
  EXPECT_EQ(g_settings->chatDocked, 0);
  EXPECT_EQ(g_settings->chatX, 300);
  EXPECT_EQ(g_settings->chatY, 200);
  view->OnCommand(ID_VIEW_CHAT);
  ASSERT_NE(g_chatBar, nullptr);
  EXPECT_EQ(g_chatBar->FramePlace(), QPoint(300, 200));

  // Docked when closed: it opens docked at the right edge.
  g_chatBar->setFloating(false);
  frame->addDockWidget(Qt::RightDockWidgetArea, g_chatBar);
  view->OnCommand(ID_VIEW_CHAT);
  EXPECT_EQ(g_settings->chatDocked, 1);
  view->OnCommand(ID_VIEW_CHAT);
  ASSERT_NE(g_chatBar, nullptr);
  EXPECT_FALSE(g_chatBar->isFloating());
  EXPECT_EQ(frame->dockWidgetArea(g_chatBar), Qt::RightDockWidgetArea);

  // Hidden by its own close button: the command shows it again.
  g_chatBar->hide();
  view->OnCommand(ID_VIEW_CHAT);
  ASSERT_NE(g_chatBar, nullptr);
  EXPECT_TRUE(g_chatBar->isVisible());
}

TEST_F(RemoteWindowTest, TheTranscriptShowsTheLastTenLinesAndStartsAfreshPastItsLimit) {
  view->OnCommand(ID_VIEW_CHAT);
  ASSERT_NE(g_chatBar, nullptr);
  for (int i = 1; i <= 15; ++i) {
    AppendChatLine(("line " + std::to_string(i)).c_str(), false);
  }
  QApplication::processEvents();
  EXPECT_EQ(g_chatBar->LineCount(), 15);
  EXPECT_EQ(g_chatBar->LineCount() - g_chatBar->FirstVisibleLine(), 10);

  const std::string longLine(120, 'x');
  while (g_chatBar->Transcript()->toPlainText().size() <= 10000) {
    AppendChatLine(longLine.c_str(), false);
  }
  AppendChatLine("fresh", false);
  EXPECT_EQ(g_chatBar->Transcript()->toPlainText(), "fresh");
}

TEST_F(RemoteWindowTest, EnterSendsTheInputAsALineOfThePlayer) {
  // Closed: Enter sends nothing and changes nothing.
  Host("Hanna");
  Enter();
  EXPECT_TRUE(HostReceived().empty());

  // Open but not connected: the line shows here only.
  view->OnCommand(ID_VIEW_CHAT);
  g_chatBar->Input()->setText("hi");
  Enter();
  EXPECT_EQ(g_chatBar->Transcript()->toPlainText(), "Player, hi");
  EXPECT_TRUE(g_chatBar->Input()->text().isEmpty());
  // An Enter that the main window gets sends the input too, also an empty one, and only that:
  // the board, where Enter is a click on the focus square, does not take the same press, even
  // with the focus square on the player's own piece.
  int piece = 0;
  while (g_board->cells[piece] != CELL_PLAYER) {
    ++piece;
  }
  for (int k = 0; k < piece / g_board->size; ++k) {
    QTest::keyClick(view, Qt::Key_Down);
  }
  for (int k = 0; k < piece % g_board->size; ++k) {
    QTest::keyClick(view, Qt::Key_Right);
  }
  ASSERT_EQ(view->FocusSquare(), piece);
  const int entries = g_history->Count();
  for (int time = 1; time <= 2; ++time) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    EXPECT_EQ(g_board->cells[piece], CELL_PLAYER) << time;
    EXPECT_EQ(g_history->Count(), entries) << time;
  }
  EXPECT_EQ(g_chatBar->Transcript()->toPlainText(), "Player, hi\nPlayer, \nPlayer, ");
  // Space still plays the focus square.
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(g_board->cells[piece], CELL_PLAYER_SELECTED);
  EXPECT_EQ(g_chatBar->Input()->Limit(), 120);
}

// Every Enter sends its own line, again and again: typed into the floating window, into the
// docked one, and with the main window's view focused (the input is sent from there too).
TEST_F(RemoteWindowTest, EveryEnterSendsItsLineFromEachWindow) {
  Host("Hanna");
  JoinThroughTheDialogs();
  ASSERT_TRUE(g_session->IsConnected());
  HostReceived();  // the greeting
  g_settings->chatDocked = 0;
  view->OnCommand(ID_VIEW_CHAT);
  ASSERT_NE(g_chatBar, nullptr);

  // Focus first, checked, then the key, through the application as the window system sends it.
  const auto pressEnterIn = [](QWidget* target) {
    target->window()->activateWindow();
    target->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }, 2000));
    QTest::keyClick(target, Qt::Key_Return);
  };
  std::vector<std::string> sent;
  const auto sendLines = [&](const char* where, QWidget* target) {
    for (int i = 1; i <= 3; ++i) {
      const std::string text = std::string(where) + " " + std::to_string(i);
      g_chatBar->Input()->setText(QString::fromStdString(text));
      pressEnterIn(target);
      EXPECT_TRUE(g_chatBar->Input()->text().isEmpty()) << text;
      sent.push_back("Player, " + text);
    }
  };
  ASSERT_TRUE(g_chatBar->isFloating());
  sendLines("floating", g_chatBar->Input());
  g_chatBar->setFloating(false);
  frame->addDockWidget(Qt::RightDockWidgetArea, g_chatBar);
  sendLines("docked", g_chatBar->Input());
  sendLines("main", view);

  std::vector<std::string> received;
  for (const CPosition& record : HostReceived()) {
    EXPECT_EQ(record.type, MSG_CHAT);
    received.emplace_back(record.text);
  }
  EXPECT_EQ(received, sent);
  std::string transcript;
  for (const std::string& line : sent) {
    transcript += (transcript.empty() ? "" : "\n") + line;
  }
  EXPECT_EQ(g_chatBar->Transcript()->toPlainText().toStdString(), transcript);
}

TEST_F(RemoteWindowTest, JoiningThroughTheDialogsGreetsTheHostAndAFailureSaysWhy) {
  // Nobody hosts: the join fails, says why, and Match Play comes again (cancelled here).
  {
    CModalScript script({
        [](QWidget* w) {
          auto* d = qobject_cast<CMatchPlayDlg*>(w);
          d->CheckRadio(IDC_REMOTE);
          d->accept();
        },
        [](QWidget* w) {
          auto* d = qobject_cast<CRemotePlayDlg*>(w);
          d->CheckRadio(IDC_JOIN_SESSION);
          d->accept();
        },
        [](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); },  // Choose A Session
        [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); },  // Match Play again
    });
    view->OnCommand(ID_GAME_MATCH);
    EXPECT_EQ(script.Done(), 4u);
    EXPECT_EQ(script.seen.back(), "CMatchPlayDlg");
    EXPECT_EQ(prompts, std::vector<std::string>{"No game to join was found."});
    EXPECT_FALSE(g_session->IsConnected());
  }

  // Hanna hosts: the guest joins and greets with its board and name.
  Host("Hanna");
  CModalScript script({
      [](QWidget* w) {
        auto* d = qobject_cast<CMatchPlayDlg*>(w);
        d->CheckRadio(IDC_REMOTE);
        d->accept();
      },
      [](QWidget* w) {
        auto* d = qobject_cast<CRemotePlayDlg*>(w);
        d->CheckRadio(IDC_JOIN_SESSION);
        d->accept();
      },
      [](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); },
  });
  view->OnCommand(ID_GAME_MATCH);
  ASSERT_TRUE(g_session->IsConnected());
  EXPECT_EQ(g_session->Role(), ROLE_GUEST);
  EXPECT_STREQ(g_settings->opponentName, "Hanna");
  const std::vector<CPosition> greeting = HostReceived();
  ASSERT_EQ(greeting.size(), 1u);
  EXPECT_EQ(greeting[0].type, MSG_HELLO);
  EXPECT_STREQ(greeting[0].text, "Player");

  // The host's answer opens the chat window on the next tick.
  CPosition answer(MSG_HELLO, g_board, "Hanna");
  CopyTextField(answer.playerName, "Hanna");
  hostService->Send(hostPlayer, answer.Image(), CPosition::IMAGE_SIZE);
  view->OnTimerTick();
  ASSERT_NE(g_chatBar, nullptr);
  EXPECT_EQ(g_chatBar->Transcript()->toPlainText(), "Connected To : Hanna");

  // A chat line goes to the host.
  g_chatBar->Input()->setText("good luck");
  Enter();
  const std::vector<CPosition> chat = HostReceived();
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].type, MSG_CHAT);
  EXPECT_STREQ(chat[0].text, "Player, good luck");

  // The host goes away without a word: the chat window closes and Match Play asks for a new
  // opponent.
  hostService->Close();
  CModalScript again({[](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }});
  view->OnTimerTick();
  EXPECT_EQ(again.Done(), 1u);
  EXPECT_EQ(again.seen, std::vector<std::string>{"CMatchPlayDlg"});
  EXPECT_FALSE(g_session->IsConnected());
  EXPECT_EQ(g_chatBar, nullptr);
}

}  // namespace
