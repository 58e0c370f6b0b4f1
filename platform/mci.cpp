// SPDX-License-Identifier: MIT
#include "platform/mci.h"

#include "platform/sdlmixer.h"

#include <malloc.h>
#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/audiothread.h"
#include "platform/wavedevice.h"

namespace {

// The notice owed to the receiver of one play command with "notify".
struct Ticket {
  QObject* receiver = nullptr;  // null once the receiver is gone
  MciNotice notice;
  bool posted = false;
  QMetaObject::Connection guard;  // clears `receiver` when it is destroyed
};

struct Interpreter {
  // Touched only by the audio thread, which carries out the commands.
  std::map<std::string, std::string> devices;  // name in lower case -> path of the file
  std::string loadedName;                      // the track whose music is loaded, if any
  Mix_Music* loaded = nullptr;
  std::string playingName;  // the track last started; it may have ended by now
  bool mixerReady = false;

  // Set before the first command and read on the thread that sends each command.
  std::function<void(const std::string&)> log;

  // Shared with the audio thread, which reports the end of a track.
  std::mutex mutex;
  std::shared_ptr<Ticket> pending;  // the notice of the track last started with "notify"
};

Interpreter& State() {
  // Never destroyed: the audio thread may still report an end while statics are torn down.
  static Interpreter* state = new Interpreter;
  return *state;
}

// Posts the notice unless it was posted already. Called with State().mutex held.
void Post(Ticket& ticket) {
  if (!ticket.posted && ticket.receiver && ticket.notice) {
    QMetaObject::invokeMethod(ticket.receiver, ticket.notice, Qt::QueuedConnection);
  }
  ticket.posted = true;
}

// The mixer calls this when the music ends by itself (on the audio thread) and when it is
// halted (on the halting thread). It must not call back into the mixer.
void OnMusicFinished() {
  NoteAudioActivity();
  Interpreter& state = State();
  std::lock_guard lock(state.mutex);
  if (state.pending) {
    Post(*state.pending);
  }
}

// Halts the music and settles the notice of the track that played: an interrupted track gets
// its notice now, one that had ended got it already.
void HaltPlaying() {
  Interpreter& state = State();
  Sdl().Mix_HaltMusic();  // not under the mutex: the mixer calls OnMusicFinished from here
  std::shared_ptr<Ticket> ticket;
  {
    std::lock_guard lock(state.mutex);
    ticket = std::move(state.pending);
    if (ticket) {
      Post(*ticket);
    }
  }
  if (ticket) {
    QObject::disconnect(ticket->guard);
  }
  state.playingName.clear();
}

// The soundfont for MIDI playback, unless the user chose one with SDL_SOUNDFONTS. TimGM6mb
// comes first: it loads quickly for every track, where the default set may be a very large one.
void ChooseSoundFont() {
  const char* chosen = std::getenv("SDL_SOUNDFONTS");
  if (chosen && *chosen) {
    return;
  }
  for (const char* path :
       {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}) {
    std::ifstream probe(path, std::ios::binary);
    if (probe) {
      Sdl().Mix_SetSoundFonts(path);
      return;
    }
  }
}

// Before the idle output closes (on the audio thread, nothing playing): the loaded track holds
// a whole synthesiser made for that output; it is freed with its memory and loaded again when
// it is next played.
void ReleaseBeforeClose() {
  Interpreter& state = State();
  if (state.loaded) {
    Sdl().Mix_FreeMusic(state.loaded);
    state.loaded = nullptr;
    state.loadedName.clear();
    malloc_trim(0);
  }
  state.playingName.clear();
  state.mixerReady = false;
}

bool PrepareMixer() {
  Interpreter& state = State();
  if (!OpenAudioOutput()) {
    return false;
  }
  if (!state.mixerReady) {
    ChooseSoundFont();
    Sdl().Mix_HookMusicFinished(OnMusicFinished);
    SetAudioCloseHook(ReleaseBeforeClose);
    state.mixerReady = true;
  }
  return true;
}

// A header chunk "MThd" of at least six bytes followed by a track chunk "MTrk": enough to tell a
// MIDI file from anything else without reading the whole of it.
bool IsStandardMidiFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[8] = {};
  if (!file.read(reinterpret_cast<char*>(header), 8) || std::memcmp(header, "MThd", 4) != 0) {
    return false;
  }
  const uint32_t length = static_cast<uint32_t>(header[4]) << 24 |
                          static_cast<uint32_t>(header[5]) << 16 |
                          static_cast<uint32_t>(header[6]) << 8 | header[7];
  char track[4] = {};
  return length >= 6 && file.seekg(length, std::ios::cur) && file.read(track, 4) &&
         std::memcmp(track, "MTrk", 4) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

bool Open(const std::string& file, const std::string& name) {
  Interpreter& state = State();
  if (file.empty() || state.devices.count(name)) {
    return false;
  }
  const std::string path = FindSoundFile(file);
  if (path.empty() || !IsStandardMidiFile(path)) {
    return false;
  }
  state.devices[name] = path;
  return true;
}

// The notice owed for a play command with "notify", with its guard connected on the sending
// thread, where the receiver lives; null without "notify", receiver or notice.
std::shared_ptr<Ticket> MakeTicket(bool notify, QObject* receiver, const MciNotice& notice) {
  if (!notify || !receiver || !notice) {
    return nullptr;
  }
  auto ticket = std::make_shared<Ticket>();
  ticket->receiver = receiver;
  ticket->notice = notice;
  ticket->guard =
      QObject::connect(receiver, &QObject::destroyed, [weak = std::weak_ptr<Ticket>(ticket)] {
        if (const auto gone = weak.lock()) {
          std::lock_guard lock(State().mutex);
          gone->receiver = nullptr;
        }
      });
  return ticket;
}

bool Play(const std::string& name, const std::shared_ptr<Ticket>& ticket) {
  Interpreter& state = State();
  const auto device = state.devices.find(name);
  if (device == state.devices.end() || !PrepareMixer()) {
    return false;
  }
  // Only the track that plays is kept loaded: each one holds a whole synthesiser.
  Mix_Music* music = state.loadedName == name ? state.loaded : nullptr;
  if (!music) {
    static thread_local const bool limited = (LimitLoaderThreads(), true);
    (void)limited;
    music = Sdl().Mix_LoadMUS(device->second.c_str());
    if (!music) {
      return false;
    }
  }
  HaltPlaying();
  if (music != state.loaded) {
    if (state.loaded) {
      Sdl().Mix_FreeMusic(state.loaded);
    }
    state.loaded = music;
    state.loadedName = name;
    // Loading a track builds a synthesiser with its sound font while the one before still
    // exists; the memory of the one just freed, and of the loading itself, goes back to the
    // system instead of staying with the program for the rest of the run.
    malloc_trim(0);
  }

  if (ticket) {
    // In place before the music starts, so that even a very short track finds it.
    std::lock_guard lock(state.mutex);
    state.pending = ticket;
  }
  NoteAudioActivity();
  if (Sdl().Mix_PlayMusic(music, 0) != 0) {
    if (ticket) {
      std::lock_guard lock(state.mutex);
      state.pending.reset();
    }
    return false;
  }
  state.playingName = name;
  return true;
}

bool Stop(const std::string& name) {
  Interpreter& state = State();
  if (!state.devices.count(name)) {
    return false;
  }
  if (state.playingName == name) {
    HaltPlaying();
  }
  return true;
}

bool Close(const std::string& name) {
  Interpreter& state = State();
  if (!Stop(name)) {
    return false;
  }
  if (state.loadedName == name) {
    Sdl().Mix_FreeMusic(state.loaded);
    state.loaded = nullptr;
    state.loadedName.clear();
  }
  state.devices.erase(name);
  return true;
}

// One command, read on the sending thread.
struct Command {
  enum class EVerb { OPEN, PLAY, STOP, CLOSE } verb;
  std::string file;  // open: the file's name
  std::string name;  // the alias, in lower case
  bool notify = false;
};

std::optional<Command> Parse(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  if (words.empty()) {
    return std::nullopt;
  }
  const std::string verb = Lower(words[0]);
  const std::string prefix = "sequencer!";
  if (verb == "open" && words.size() == 4 && Lower(words[1]).rfind(prefix, 0) == 0 &&
      Lower(words[2]) == "alias") {
    return Command{Command::EVerb::OPEN, words[1].substr(prefix.size()), Lower(words[3])};
  }
  if (verb == "play" && words.size() >= 2) {
    size_t at = 2;
    if (at < words.size() && Lower(words[at]) == "from") {
      if (at + 1 >= words.size() || words[at + 1] != "0") {
        return std::nullopt;  // only the start of a track is known
      }
      at += 2;
    }
    const bool notify = at < words.size() && Lower(words[at]) == "notify";
    if (notify) {
      ++at;
    }
    if (at != words.size()) {
      return std::nullopt;
    }
    return Command{Command::EVerb::PLAY, "", Lower(words[1]), notify};
  }
  if (verb == "stop" && words.size() == 2) {
    return Command{Command::EVerb::STOP, "", Lower(words[1])};
  }
  if (verb == "close" && words.size() == 2) {
    return Command{Command::EVerb::CLOSE, "", Lower(words[1])};
  }
  return std::nullopt;
}

// Carries out a command on the audio thread.
bool Carry(const Command& command, const std::shared_ptr<Ticket>& ticket) {
  bool done = false;
  switch (command.verb) {
    case Command::EVerb::OPEN:
      done = Open(command.file, command.name);
      break;
    case Command::EVerb::PLAY:
      done = Play(command.name, ticket);
      break;
    case Command::EVerb::STOP:
      done = Stop(command.name);
      break;
    case Command::EVerb::CLOSE:
      done = Close(command.name);
      break;
  }
  if (ticket && !done) {
    QObject::disconnect(ticket->guard);  // this play never started: no notice is owed
  }
  return done;
}

// Logs and reads a command; null when it is not one of the known ones.
std::optional<Command> Receive(const char* command) {
  Interpreter& state = State();
  const std::string text = command ? command : "";
  if (state.log) {
    state.log(text);
  }
  return Parse(text);
}

}  // namespace

bool MciSendString(const char* command, QObject* receiver, MciNotice notice) {
  const std::optional<Command> parsed = Receive(command);
  if (!parsed) {
    return false;
  }
  const auto ticket = MakeTicket(parsed->notify, receiver, notice);
  bool done = false;
  RunAudioJob([&] { done = Carry(*parsed, ticket); });
  return done;
}

void MciPostString(const char* command, QObject* receiver, MciNotice notice) {
  std::optional<Command> parsed = Receive(command);
  if (!parsed) {
    return;
  }
  auto ticket = MakeTicket(parsed->notify, receiver, notice);
  PostAudioJob(
      [command = std::move(*parsed), ticket = std::move(ticket)] { Carry(command, ticket); });
}

void SetMciLogHook(std::function<void(const std::string& command)> hook) {
  State().log = std::move(hook);
}
