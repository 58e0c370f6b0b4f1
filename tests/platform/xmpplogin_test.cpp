// SPDX-License-Identifier: MIT
// The online lobby's login dialog, its settings file beside the game's, and the password's
// place in the desktop's secret store when there is none (no session bus).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "platform/xmpplogin.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The configuration folder and the session bus of this test alone: no secret store answers.
class XmppLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.path() + "/no-bus").toLocal8Bit());
  }
  QTemporaryDir dir;
};

TEST_F(XmppLogin, DialogShowsWhatWasKeptAndChecksTheFields) {
  CXmppLobbySettings kept;
  kept.address = "alice@example.org";
  kept.room = "games@conference.example.org";
  kept.remember = true;
  CXmppLoginDlg dialog(kept, "secret", nullptr);
  EXPECT_EQ(dialog.address->text(), "alice@example.org");
  EXPECT_EQ(dialog.passwordEdit->text(), "secret");
  EXPECT_EQ(dialog.passwordEdit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.room->text(), "games@conference.example.org");
  EXPECT_TRUE(dialog.remember->isChecked());
  EXPECT_EQ(dialog.focusWidget(), dialog.address);
  // With the address known and no password kept, the keys go to the password.
  CXmppLoginDlg second(kept, "", nullptr);
  EXPECT_EQ(second.focusWidget(), second.passwordEdit);
  // An anonymous login has no password to give or remember.
  dialog.anonymous->setChecked(true);
  EXPECT_FALSE(dialog.passwordEdit->isEnabled());
  EXPECT_FALSE(dialog.remember->isEnabled());
  dialog.anonymous->setChecked(false);
  EXPECT_TRUE(dialog.passwordEdit->isEnabled());

  struct CCase {
    const char* label;
    const char* address;
    const char* password;
    bool anonymous;
    const char* room;
    const char* peer;
    const char* server;
    QLineEdit* CXmppLoginDlg::*field;  // the field that gets the focus; null: accepted
  };
  const CCase cases[] = {
      {"no address", "", "pw", false, "", "", "", &CXmppLoginDlg::address},
      {"address without a server", "alice", "pw", false, "", "", "", &CXmppLoginDlg::address},
      {"anonymous with a name", "alice@example.org", "", true, "", "", "", &CXmppLoginDlg::address},
      {"no password", "alice@example.org", "", false, "", "", "", &CXmppLoginDlg::passwordEdit},
      {"room without a service", "alice@example.org", "pw", false, "games", "", "",
       &CXmppLoginDlg::room},
      {"player with a blank", "alice@example.org", "pw", false, "", "bo b@example.org", "",
       &CXmppLoginDlg::peer},
      {"server with a bad port", "alice@example.org", "pw", false, "", "", "host:99999",
       &CXmppLoginDlg::server},
      {"named login", "alice@example.org", "pw", false, "games@conference.example.org",
       "bob@example.org", "127.0.0.1:5222", nullptr},
      {"anonymous login", "example.org", "", true, "", "", "", nullptr},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.label);
    CXmppLoginDlg each({}, "", nullptr);
    each.show();
    each.address->setText(c.address);
    each.passwordEdit->setText(c.password);
    each.anonymous->setChecked(c.anonymous);
    each.room->setText(c.room);
    each.peer->setText(c.peer);
    each.server->setText(c.server);
    each.accept();
    if (c.field == nullptr) {
      EXPECT_EQ(each.result(), QDialog::Accepted);
      EXPECT_EQ(each.settings.address, c.address);
      EXPECT_EQ(each.settings.anonymous, c.anonymous);
      EXPECT_EQ(each.settings.server, c.server);
    } else {
      EXPECT_TRUE(each.isVisible());  // stays open
      EXPECT_FALSE(each.problem->isHidden());
      EXPECT_FALSE(each.problem->text().isEmpty());
      EXPECT_EQ(each.focusWidget(), each.*(c.field));
    }
  }
}

TEST_F(XmppLogin, SettingsFileLiesBesideTheGameSettingsAndAFaultyOneGivesTheDefaults) {
  const std::string path = XmppLobbySettingsPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path, dir.path().toStdString() + "/vantorel/lobby.conf");
  CXmppLobbySettings settings;
  settings.address = "alice@example.org";
  settings.room = "games@conference.example.org";
  ASSERT_TRUE(SaveXmppLobbySettings(path, settings));
  EXPECT_EQ(LoadXmppLobbySettings(path).room, settings.room);
  std::ofstream(path) << "address=alice@example.org\npassword=secret\n";
  const CXmppLobbySettings refused = LoadXmppLobbySettings(path);
  EXPECT_TRUE(refused.address.empty());  // refused whole, not read in part
  EXPECT_TRUE(LoadXmppLobbySettings(path + ".missing").address.empty());
}

TEST_F(XmppLogin, WithoutASecretStoreThePasswordIsNotRememberedAndTheUserIsTold) {
  std::string error;
  EXPECT_FALSE(StoreXmppPassword("alice@example.org", "secret", error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(LookupXmppPassword("alice@example.org", error).has_value());
  EXPECT_FALSE(error.empty());

  // The whole login: "remember" asked for, no store: told once, the login goes on, and neither
  // the settings file nor anything else of the game holds the password.
  std::vector<std::string> told;
  const std::optional<CXmppLogin> login =
      AskForXmppLogin([&](const std::string& text) { told.push_back(text); }, false,
                      [](CXmppLoginDlg& dialog) {
                        EXPECT_FALSE(dialog.peer->isHidden());
                        dialog.address->setText("alice@example.org");
                        dialog.passwordEdit->setText("secret-pw");
                        dialog.remember->setChecked(true);
                        dialog.room->setText("games@conference.example.org");
                        dialog.accept();
                      });
  ASSERT_TRUE(login.has_value());
  EXPECT_EQ(login->jid, "alice@example.org");
  EXPECT_EQ(login->password, "secret-pw");
  EXPECT_EQ(login->room, "games@conference.example.org");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("secret store"), std::string::npos);
  const std::string kept = ReadAll(XmppLobbySettingsPath());
  EXPECT_NE(kept.find("address=alice@example.org"), std::string::npos);
  EXPECT_NE(kept.find("remember=0"), std::string::npos);
  EXPECT_EQ(kept.find("secret-pw"), std::string::npos);
  // The second time the dialog opens with what was kept, and no password; a host is not asked
  // for a player to join.
  const std::optional<CXmppLogin> again =
      AskForXmppLogin([&](const std::string& text) { told.push_back(text); }, true,
                      [](CXmppLoginDlg& dialog) {
                        EXPECT_TRUE(dialog.peer->isHidden());
                        EXPECT_EQ(dialog.address->text(), "alice@example.org");
                        EXPECT_TRUE(dialog.passwordEdit->text().isEmpty());
                        dialog.reject();
                      });
  EXPECT_FALSE(again.has_value());
  EXPECT_EQ(told.size(), 1u);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
