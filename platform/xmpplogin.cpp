// SPDX-License-Identifier: MIT
#include "platform/xmpplogin.h"

// GLib names a member after Qt's "signals" keyword.
#undef signals
#include <libsecret/secret.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>

#include "platform/configfolder.h"
#include "platform/netsession.h"
#include "platform/xmppsession.h"

namespace {

// Asks the user for an XMPP login and keeps the answers for the next time. AskForXmppLogin leads:
// it loads the settings file, looks up the remembered password, runs CXmppLoginDlg, stores or
// removes the password, then saves the file and builds the login. The dialog's accept copies the
// widgets into its settings and password members, which are read once exec has returned Accepted.
// The file holds the remember flag but not the password, so the secret store is dealt with before
// the file is written. Trouble with the file or the store does not stop the login.
constexpr int kFieldLimit = static_cast<int>(kXmppMaxJidBytes);
constexpr char kLobbyFileName[] = "lobby.conf";

// The passwords' entry in the secret store: one per XMPP address.
const SecretSchema* PasswordSchema() {
  // Static because libsecret is handed a pointer to it on each call. The attribute list ends at
  // the null name. Entries are found by the schema's name and the address, so changing the name or
  // the attribute would orphan passwords already stored.
  static const SecretSchema schema = {
      "org.vantorel.Lobby",
      SECRET_SCHEMA_NONE,
      {{"address", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// Takes ownership of the error: the message is copied before the error is freed, and the caller
// must not touch the pointer afterwards. Null gives the general sentence.
std::string TakeError(GError* error) {
  std::string text = error && error->message ? error->message : "the secret store did not answer";
  if (error) {
    g_error_free(error);
  }
  return text;
}

}  // namespace

std::string XmppLobbySettingsPath() {
  return ConfigFilePath(kLobbyFileName);
}

CXmppLobbySettings LoadXmppLobbySettings(const std::string& path) {
  if (path.empty()) {
    return {};
  }
  QFile file(QString::fromStdString(path));
  // A missing file is the ordinary first start and passes without a message, unlike one that
  // exists but cannot be opened.
  if (!file.exists()) {
    return {};
  }
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "vantorel: %s cannot be read: the lobby starts empty\n", path.c_str());
    return {};
  }
  // The one byte over the limit lets the parser see that a file is too long. Reading just 16384
  // bytes would cut a longer file, and the cut text might still parse.
  const QByteArray text = file.read(kXmppLobbySettingsMaxBytes + 1);
  const std::optional<CXmppLobbySettings> settings =
      ParseXmppLobbySettings(std::string_view(text.constData(), static_cast<size_t>(text.size())));
  if (!settings) {
    std::fprintf(stderr, "vantorel: %s is not a lobby settings file: the lobby starts empty\n",
                 path.c_str());
    return {};
  }
  return *settings;
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failed write leaves
// the earlier settings as they were.
bool SaveXmppLobbySettings(const std::string& path, const CXmppLobbySettings& settings) {
  if (path.empty()) {
    return false;
  }
  QSaveFile file(QString::fromStdString(path));
  const std::string text = FormatXmppLobbySettings(settings);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    std::fprintf(stderr, "vantorel: %s cannot be written: %s\n", path.c_str(),
                 file.errorString().toLocal8Bit().constData());
    return false;
  }
  return true;
}

// Two outcomes return nothing: a failed lookup fills `error`, while an address without an entry
// leaves it untouched. A caller that wants to tell them apart must pass `error` in empty.
std::optional<std::string> LookupXmppPassword(const std::string& address, std::string& error) {
  GError* failure = nullptr;
  gchar* password = secret_password_lookup_sync(PasswordSchema(), nullptr, &failure, "address",
                                                address.c_str(), nullptr);
  if (failure != nullptr) {
    error = TakeError(failure);
    return std::nullopt;
  }
  if (password == nullptr) {
    return std::nullopt;
  }
  // The copy comes first, because libsecret's buffer has to go back through its own free function.
  std::string text = password;
  secret_password_free(password);
  return text;
}

// The label is what the user sees in a keyring manager; the address attribute is what finds the
// entry again. Storing again for the same address replaces the password.
bool StoreXmppPassword(const std::string& address, const std::string& password,
                       std::string& error) {
  GError* failure = nullptr;
  const std::string label = "Vantorel online lobby: " + address;
  const gboolean stored = secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT,
                                                     label.c_str(), password.c_str(), nullptr,
                                                     &failure, "address", address.c_str(), nullptr);
  if (!stored || failure != nullptr) {
    error = TakeError(failure);
    return false;
  }
  return true;
}

bool ForgetXmppPassword(const std::string& address, std::string& error) {
  GError* failure = nullptr;
  // The return value only tells whether something was removed. An address without an entry is no
  // failure, so success is judged by `failure` alone.
  secret_password_clear_sync(PasswordSchema(), nullptr, &failure, "address", address.c_str(),
                             nullptr);
  if (failure != nullptr) {
    error = TakeError(failure);
    return false;
  }
  return true;
}

void ReportXmppFailure(const std::string& text) {
  // The cast gives null both when there is no application object and when it is one without
  // widgets.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || text.empty()) {
    return;
  }
  QMessageBox::warning(QApplication::activeWindow(), CNetSessionProviders::kXmppName,
                       QString::fromStdString(text));
}

// Fills the widgets from the members, which start as copies of the arguments. The widgets have Qt
// parents, so the plain pointers in the class own nothing.
CXmppLoginDlg::CXmppLoginDlg(const CXmppLobbySettings& initial, const std::string& kept,
                             QWidget* parent)
    : QDialog(parent), settings(initial), password(kept) {
  setWindowTitle(QStringLiteral("   Online Lobby (XMPP)"));
  // setMaxLength counts UTF-16 units while the address checks count bytes, so this limit does not
  // replace the checks in accept.
  const auto field = [this](const std::string& text, int limit) {
    auto* edit = new QLineEdit(QString::fromStdString(text), this);
    edit->setMaxLength(limit);
    edit->setMinimumWidth(fontMetrics().averageCharWidth() * 32);
    return edit;
  };
  address = field(settings.address, kFieldLimit);
  address->setPlaceholderText(QStringLiteral("name@example.org"));
  passwordEdit = field(password, 1023);
  passwordEdit->setEchoMode(QLineEdit::Password);
  anonymous =
      new QCheckBox(QStringLiteral("Log in &anonymously (where the server allows it)"), this);
  anonymous->setChecked(settings.anonymous);
  remember =
      new QCheckBox(QStringLiteral("&Remember the password in the desktop's secret store"), this);
  remember->setChecked(settings.remember);
  room = field(settings.room, kFieldLimit);
  room->setPlaceholderText(QStringLiteral("games@conference.example.org"));
  peer = field(settings.peer, kFieldLimit);
  peer->setPlaceholderText(QStringLiteral("friend@example.org (to connect)"));
  server = field(settings.server, 300);
  server->setPlaceholderText(QStringLiteral("host:port (empty: from the address)"));
  problem = new QLabel(this);
  problem->setWordWrap(true);
  problem->hide();

  auto* box = new QGroupBox(QStringLiteral(" Log In To The Lobby "), this);
  form = new QFormLayout(box);
  form->addRow(QStringLiteral("&XMPP address :"), address);
  form->addRow(QStringLiteral("&Password :"), passwordEdit);
  form->addRow(QString(), anonymous);
  form->addRow(QString(), remember);
  form->addRow(QStringLiteral("&Lobby room :"), room);
  form->addRow(QStringLiteral("Or &join the player :"), peer);
  form->addRow(QStringLiteral("&Server :"), server);
  form->addRow(problem);
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(box);
  layout->addWidget(buttons, 0, Qt::AlignTop);
  connect(anonymous, &QCheckBox::toggled, this, [this] { FollowAnonymous(); });
  // The box was set before the signal was connected, so the starting state has to be applied by
  // hand.
  FollowAnonymous();
  // The keys go where the user has something to type: the password, once the address is known.
  if (!settings.address.empty() && password.empty() && !settings.anonymous) {
    passwordEdit->setFocus();
  } else {
    address->setFocus();
  }
}

// Hides the row with its label but keeps the text, so the player's address last used is still
// there when the settings are saved. accept skips the check of a field the user cannot see. Call
// it before the dialog is shown, as AskForXmppLogin does.
void CXmppLoginDlg::SetHosting(bool host) {
  hosting = host;
  form->setRowVisible(peer, !hosting);
}

// Disabling keeps what was typed, so unticking the box brings the password back. What an anonymous
// login must not carry is dropped later, in accept and AskForXmppLogin.
void CXmppLoginDlg::FollowAnonymous() {
  const bool named = !anonymous->isChecked();
  passwordEdit->setEnabled(named);
  remember->setEnabled(named);
}

// Copies the fields first and checks them afterwards, so after a refusal the members already hold
// the refused values; they count only once the dialog is accepted. The first problem found is
// shown and the dialog stays open. The password is not trimmed, as blanks may belong to it.
void CXmppLoginDlg::accept() {
  settings.address = address->text().trimmed().toStdString();
  password = passwordEdit->text().toStdString();
  settings.room = room->text().trimmed().toStdString();
  settings.peer = peer->text().trimmed().toStdString();
  settings.server = server->text().trimmed().toStdString();
  settings.anonymous = anonymous->isChecked();
  settings.remember = remember->isChecked() && !settings.anonymous;
  const auto refuse = [this](QLineEdit* edit, const char* text) {
    problem->setText(QString::fromUtf8(text));
    problem->show();
    edit->setFocus();
  };
  const bool hasNode = settings.address.find('@') != std::string::npos;
  if (!PlausibleBareJid(settings.address) || hasNode == settings.anonymous) {
    refuse(address, settings.anonymous
                        ? "For an anonymous login, enter the server's name alone (example.org)."
                        : "Enter an XMPP address such as name@example.org.");
    return;
  }
  if (!settings.anonymous && password.empty()) {
    refuse(passwordEdit, "Please enter the password.");
    return;
  }
  // An empty room is allowed. The '@' is asked for separately because PlausibleBareJid would take
  // "conference.example.org" alone.
  if (!settings.room.empty() &&
      (!PlausibleBareJid(settings.room) || settings.room.find('@') == std::string::npos)) {
    refuse(room, "Enter the lobby room's address, such as games@conference.example.org.");
    return;
  }
  // Only the part before the first '/' is checked, so a full address with a resource may be
  // entered; without a slash the whole text is checked.
  if (!hosting && !settings.peer.empty() &&
      !PlausibleBareJid(settings.peer.substr(0, settings.peer.find('/')))) {
    refuse(peer, "Enter the player's XMPP address, such as friend@example.org.");
    return;
  }
  // Only whether the text parses matters here; the login gets the text itself, not the parsed
  // result.
  if (!settings.server.empty() && !ParseNetAddress(settings.server, 5222)) {
    refuse(server, "Enter the server as host or host:port, or leave it empty.");
    return;
  }
  QDialog::accept();
}

std::optional<CXmppLogin> AskForXmppLogin(const std::function<void(const std::string&)>& report,
                                          bool hosting,
                                          const std::function<void(CXmppLoginDlg&)>& shown) {
  // Widgets cannot be made without a QApplication, so this must come before the dialog.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    return std::nullopt;
  }
  const std::string path = XmppLobbySettingsPath();
  const CXmppLobbySettings saved = LoadXmppLobbySettings(path);
  std::string kept;
  std::string error;
  // An anonymous login has no password to look up. `error` is still empty here, which lets the
  // branch below tell a failing store from a missing entry.
  if (saved.remember && !saved.anonymous) {
    if (auto found = LookupXmppPassword(saved.address, error)) {
      kept = *found;
    } else if (!error.empty()) {
      std::fprintf(stderr, "vantorel: the remembered password cannot be read: %s\n", error.c_str());
    }
  }
  CXmppLoginDlg dialog(saved, kept, QApplication::activeWindow());
  dialog.SetHosting(hosting);
  if (shown) {
    // Queued now, it runs when exec starts the event loop. The captured references hold because
    // exec blocks inside this function.
    QTimer::singleShot(0, &dialog, [&dialog, &shown] { shown(dialog); });
  }
  if (dialog.exec() != QDialog::Accepted) {
    return std::nullopt;
  }
  CXmppLobbySettings& settings = dialog.settings;
  // accept has cleared this flag for an anonymous login, so a password that gets here is not
  // empty.
  if (settings.remember) {
    if (!StoreXmppPassword(settings.address, dialog.password, error)) {
      // No secret store: say so, and go on without remembering.
      settings.remember = false;
      if (report) {
        report("The password cannot be remembered: the desktop's secret store is not available (" +
               error + ").");
      }
    }
  } else if (saved.remember && !saved.anonymous) {
    // Remembering was switched off, so the old entry goes. It lies under the saved address, which
    // the user may just have changed in the dialog.
    if (!ForgetXmppPassword(saved.address, error)) {
      std::fprintf(stderr, "vantorel: the remembered password cannot be removed: %s\n",
                   error.c_str());
    }
  }
  // Comes after the store's answer, so the file does not claim a remembered password that was not
  // stored. The result is not needed: the reason is already on standard error and the login goes
  // ahead.
  SaveXmppLobbySettings(path, settings);
  CXmppLogin login;
  login.jid = settings.address;
  // The field may still hold a password typed or remembered before the anonymous box was ticked.
  login.password = settings.anonymous ? std::string() : dialog.password;
  login.anonymous = settings.anonymous;
  login.room = settings.room;
  login.peer = settings.peer;
  login.server = settings.server;
  return login;
}
