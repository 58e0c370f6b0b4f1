// SPDX-License-Identifier: MIT
// The seam between the rules and the user interface. Whatever the rules ask of the screen, the
// speakers, the score card or the other machine goes through the one CShell that the program
// installs at start-up; with none installed every effect does nothing. Tests install a fake
// that records the order of the effects.
#pragma once

#include "rules/types.h"

class CPosition;
class CSessionService;
struct CRemotePlayChoice;
struct CSessionDesc;

// How the Choose A Session dialog ended.
enum class EChooseResult { CANCELLED, NONE_CHOSEN, CHOSEN };

class CShell {
 public:
  virtual ~CShell() = default;

  // A square's rectangle was added to the dirty area.
  virtual void SquareAdded(const RECT& /*square*/) {}
  // Invalidate this area of the view without erasing the background.
  virtual void InvalidateView(const RECT& /*area*/) {}
  // Paint the invalid area of the view now, before the caller goes on.
  virtual void UpdateView() {}
  // Play a sound file by its bare name; `wait` blocks until it has ended.
  virtual void PlayWave(const char* /*name*/, bool /*wait*/) {}
  virtual void RefreshStatusPanes() {}
  // Show the score card modally with this result line; returns when it is closed.
  virtual void ShowScoreCard(const char* /*text*/) {}
  // A record was appended to g_history.
  virtual void HistoryAppended(const CPosition& /*entry*/) {}
  virtual bool IsConnected() { return false; }
  // Send one record to the other machine.
  virtual void Send(const CPosition& /*record*/) {}
  // Leave remote play: close the session.
  virtual void CloseSession() {}

  // The connection dialogs. The Remote Play dialog starts from `choice` and fills it; true when
  // it ended with OK. The Choose A Session dialog finds sessions through `service` and puts the
  // one chosen into `chosen`.
  virtual bool RunRemotePlayDialog(CRemotePlayChoice& /*choice*/) { return false; }
  virtual EChooseResult RunChooseSessionDialog(CSessionService& service, CSessionDesc& chosen);

  // The chat window: open it (at its remembered place), close it, add a line to it.
  virtual void OpenChatBar() {}
  virtual void CloseChatBar() {}
  virtual void AppendChatLine(const char* /*text*/, bool /*playSound*/) {}

  // The view's Match Play command, so that the user picks a new opponent.
  virtual void RunMatchPlay() {}
  // A new renderer for the board and the client size, the whole view to be repainted.
  virtual void RecreateRenderer() {}
};

// Installs the shell (null removes it). The caller keeps ownership.
void InstallShell(CShell* shell);
CShell* InstalledShell();

// What the effects below read and write besides the shell is handed to the seam by the layers
// that own it, once, as the process starts: the view's client area and the union of the squares
// changed since the last paint (the process-wide objects, session/globals.h), and whether sound
// is on (the settings, records/settings.h). Until then no area is kept and every sound plays.
void HandViewArea(const SIZE* clientSize, RECT* dirtyRect);
void HandSoundSwitch(bool (*soundOn)());

// The effects, as the rules call them. Each forwards to the installed shell, if any.
void AddDirtyRect(const RECT& square);  // the dirty area = its union with `square`
void InvalidateDirtyRect();             // invalidate the dirty area without erasing
void UpdateView();
void InvalidateAndUpdate();                  // both of the above, the rules' usual repaint
void RepaintWholeView();                     // dirty area = client area, invalidate, update
void PlayWave(const char* name, bool wait);  // nothing when sound is off
void RefreshStatusPanes();
void ShowScoreCard(const char* text);
void NotifyHistoryAppended(const CPosition& entry);
bool SessionIsConnected();
void SessionSend(const CPosition& record);
void SessionClose();
bool RunRemotePlayDialog(CRemotePlayChoice& choice);
EChooseResult RunChooseSessionDialog(CSessionService& service, CSessionDesc& chosen);
void OpenChatBar();
void CloseChatBar();
void AppendChatLine(const char* text, bool playSound);
void RunMatchPlay();
void RecreateRenderer();
