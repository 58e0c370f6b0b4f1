// SPDX-License-Identifier: MIT
#include "remote/connectdlgs.h"

#include <QLabel>
#include <QPointer>

#include "platform/helpwindow.h"
#include "records/position.h"
#include "records/settings.h"
#include "remote/remotesession.h"
#include "res/dialogs.h"
#include "session/globals.h"

namespace {

// Runs two list dialogs that leave their results in public members. The first turns the given
// providers into lines that carry a GUID as text, and reads the selected line back into a GUID.
// The second starts a scan on the session service, gathers descriptions through a callback and
// copies out the selected one. Both select a first line in code and then call OnSelChange
// themselves, so a result is there before the user touches the list.
constexpr int kNameLimit = 10;
// What OK copies of the name field before its checks run.
constexpr int kNameCopyLimit = 100;
constexpr int kRemotePlayHelpTopic = 100;

}  // namespace

CRemotePlayDlg::CRemotePlayDlg(const std::vector<CServiceProvider>& providers, QWidget* parent)
    : CTemplateDialog(kRemotePlayTemplate, parent), providers(providers) {}

void CRemotePlayDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_SESSION_PLAYER_NAME, name);
  dx.MaxChars(name, kNameLimit);
  dx.Radio(IDC_CREATE_SESSION, mode);
}

bool CRemotePlayDlg::OnInitDialog() {
  CTemplateDialog::OnInitDialog();
  providerGuid.reset();
  for (const CServiceProvider& provider : providers) {
    // The GUID travels with the line because the list sorts itself: a line's position says nothing
    // about the provider's index in the vector.
    AddListLine(IDC_SESSION_LIST, QString::fromStdString(provider.name),
                QString::fromStdString(provider.guid.ToString()));
  }
  // The list is sorted: its first line is the alphabetically first provider.
  if (ListCount(IDC_SESSION_LIST) > 0) {
    SetListSelection(IDC_SESSION_LIST, 0);
    OnSelChange(IDC_SESSION_LIST);
  }
  return true;
}

void CRemotePlayDlg::OnSelChange(int id) {
  if (id != IDC_SESSION_LIST) {
    return;
  }
  const int line = ListSelection(IDC_SESSION_LIST);
  if (line < 0) {
    return;
  }
  providerGuid = CGuid::Parse(ListLineData(IDC_SESSION_LIST, line).toString().toStdString());
}

void CRemotePlayDlg::OnClicked(int id) {
  if (id == IDC_HELP_BUTTON) {
    ShowHelpTopic(this, kRemotePlayHelpTopic);
  }
}

void CRemotePlayDlg::OnOK() {
  // The name goes into the settings as typed, before the checks.
  if (g_settings) {
    // The limit counts UTF-16 units, not bytes: 100 letters "é" become 200 bytes, so fitting the
    // settings field is left to CopyTextField.
    const QByteArray typed = ItemText(IDC_SESSION_PLAYER_NAME).left(kNameCopyLimit).toUtf8();
    CopyTextField(g_settings->playerName, typed.constData());
  }
  CTemplateDialog::OnOK();
}

CChooseSessionDlg::CChooseSessionDlg(CSessionService& service, QWidget* parent)
    : CTemplateDialog(kChooseSessionTemplate, parent), service(service) {}

CChooseSessionDlg::~CChooseSessionDlg() {
  service.WatchSessions({});
  if (scanning) {
    service.StopEnumSessions();
  }
}

bool CChooseSessionDlg::OnInitDialog() {
  CTemplateDialog::OnInitDialog();
  // A provider that follows its sessions as they come and go has the list made again, keeping
  // the chosen session chosen while it is still there.
  QPointer<CChooseSessionDlg> self(this);
  service.WatchSessions([self] {
    if (self && !self->scanning) {
      self->Enumerate(true);
    }
  });
  Enumerate(false);
  return true;
}

void CChooseSessionDlg::Enumerate(bool rescan) {
  if (scanning) {
    service.StopEnumSessions();
  }
  const std::optional<CGuid> chosen =
      sessionGuid ? std::optional(sessionGuid->instance) : std::nullopt;
  sessionGuid.reset();
  found.clear();
  ClearList(IDC_SESSION_LIST);
  scanning = true;
  QPointer<CChooseSessionDlg> self(this);
  const bool started = service.EnumSessions(
      APPLICATION_GUID,
      [self](const CSessionDesc& session) {
        if (!self) {
          return;
        }
        QString line = QString::fromStdString(session.name);
        if (!session.detail.empty()) {
          line += QStringLiteral("  (%1)").arg(QString::fromStdString(session.detail));
        }
        self->AddListLine(IDC_SESSION_LIST, line, static_cast<int>(self->found.size()));
        self->found.push_back(session);
      },
      [self, rescan, chosen] {
        if (!self) {
          return;
        }
        for (int line = 0; chosen && line < self->ListCount(IDC_SESSION_LIST); ++line) {
          const int index = self->ListLineData(IDC_SESSION_LIST, line).toInt();
          if (index >= 0 && index < static_cast<int>(self->found.size()) &&
              self->found[index].instance == *chosen) {
            self->SetListSelection(IDC_SESSION_LIST, line);
          }
        }
        self->ScanDone(rescan);
      });
  if (!started) {
    ScanDone(rescan);
  }
}

namespace {

// The prompt of a search that listed nothing: why, when the search knows (a typed host that
// was not found, did not answer or is full), else that none was found.
QString NothingFoundPrompt(ESessionError error, bool rescan) {
  switch (error) {
    case ESessionError::BAD_ADDRESS:
      return "Host Not Found, Rescan?";
    case ESessionError::UNREACHABLE:
    case ESessionError::LOST:
      return "Host Not Answering, Rescan?";
    case ESessionError::REFUSED:
      return "Host Full, Rescan?";
    default:
      return rescan ? "None Found Rescan?" : "None Found, Rescan?";
  }
}

}  // namespace

void CChooseSessionDlg::ScanDone(bool rescan) {
  scanning = false;
  if (ListCount(IDC_SESSION_LIST) == 0) {
    // A static that an earlier scan hid stays hidden. When the search knows why it found
    // nothing (the address, nobody there, a full host), the prompt says so at once.
    SetItemText(IDC_TEXT, NothingFoundPrompt(service.LastError(), rescan));
    return;
  }
  if (ListSelection(IDC_SESSION_LIST) < 0) {
    SetListSelection(IDC_SESSION_LIST, 0);
  }
  OnSelChange(IDC_SESSION_LIST);
  if (QWidget* prompt = Item(IDC_TEXT)) {
    prompt->hide();
  }
}

void CChooseSessionDlg::OnSelChange(int id) {
  if (id != IDC_SESSION_LIST) {
    return;
  }
  const int line = ListSelection(IDC_SESSION_LIST);
  if (line < 0) {
    return;
  }
  const int index = ListLineData(IDC_SESSION_LIST, line).toInt();
  if (index < 0 || index >= static_cast<int>(found.size())) {
    return;
  }
  sessionGuid = found[index];
  // The host's name is known before the greetings confirm it (the line may show more).
  if (g_settings) {
    CopyTextField(g_settings->opponentName, found[index].name.c_str());
  }
}

void CChooseSessionDlg::OnClicked(int id) {
  if (id == IDC_RESCAN) {
    Enumerate(true);
  }
}
