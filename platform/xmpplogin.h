// SPDX-License-Identifier: MIT
// The online lobby's login dialog, its settings file and the password in the desktop's secret
// store (the Secret Service, through libsecret, which only the network module links).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>
#include "platform/xmppcodec.h"
#include "platform/xmppsession.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QFormLayout;

// The lobby's settings file: "lobby.conf" in the program's configuration folder, beside the
// game's own settings file. A file that cannot be read whole, or fails anywhere, gives the
// defaults and says why on standard error.
std::string XmppLobbySettingsPath();
CXmppLobbySettings LoadXmppLobbySettings(const std::string& path);
// False, with the reason on standard error, when it could not be written.
bool SaveXmppLobbySettings(const std::string& path, const CXmppLobbySettings& settings);

// The password kept for an address, or nothing (with the reason in `error` when the store could
// not be asked). Storing and forgetting are false with the reason when the store is not there.
std::optional<std::string> LookupXmppPassword(const std::string& address, std::string& error);
bool StoreXmppPassword(const std::string& address, const std::string& password, std::string& error);
bool ForgetXmppPassword(const std::string& address, std::string& error);

// A failed login's sentence, as a message box over the active window (nothing without a
// window system).
void ReportXmppFailure(const std::string& text);

// The login dialog: the address, the password (or an anonymous login), whether to remember
// it, the lobby room, a player to join directly and the server to connect to. OK checks the
// fields and says what is wrong beneath them.
class CXmppLoginDlg : public QDialog {
  Q_OBJECT
 public:
  CXmppLoginDlg(const CXmppLobbySettings& settings, const std::string& password, QWidget* parent);

  CXmppLobbySettings settings;
  std::string password;

  QLineEdit* address = nullptr;
  QLineEdit* passwordEdit = nullptr;
  QCheckBox* anonymous = nullptr;
  QCheckBox* remember = nullptr;
  QLineEdit* room = nullptr;
  QLineEdit* peer = nullptr;
  QLineEdit* server = nullptr;
  QLabel* problem = nullptr;
  QFormLayout* form = nullptr;
  bool hosting = false;

  void accept() override;
  // A host joins nobody: the field for a player's address is hidden.
  void SetHosting(bool hosting);

 private:
  void FollowAnonymous();
};

// Opens the login dialog with what was used last (and the remembered password); saves what the
// user confirms (the password only in the secret store, and only when asked; a store that is
// not there is reported through `report` and the password is then not remembered). Nothing
// when cancelled or without a window system. `shown`, for tests, runs once the dialog is open.
std::optional<CXmppLogin> AskForXmppLogin(const std::function<void(const std::string&)>& report,
                                          bool hosting,
                                          const std::function<void(CXmppLoginDlg&)>& shown = {});
