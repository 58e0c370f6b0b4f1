// SPDX-License-Identifier: MIT
#include "platform/sound/mci.h"

#include "platform/sound/sdlmixer.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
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

#include "platform/process/mailbox.h"
#include "platform/sound/audiothread.h"
#include "platform/sound/soundfontcut.h"
#include "platform/sound/trackpresets.h"
#include "platform/sound/wavedevice.h"

namespace {

// The notice owed to the receiver of one play command with "notify".
struct Ticket {
  QObject* receiver = nullptr;  // null once the receiver is gone
  CMailbox* mailbox = nullptr;  // the receiver's, gone with it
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
  std::string fontPath;  // the sound font chosen here; empty when the user chose the fonts
  std::function<void(const std::string&)> synthHook;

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
    ticket.mailbox->Post(ticket.notice);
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

// The soundfont for MIDI playback, unless the user chose one with SDL_SOUNDFONTS; chosen for
// every track loaded. TimGM6mb comes first: it loads quickly for every track, where the default
// set may be a very large one.
void ChooseSoundFont() {
  Interpreter& state = State();
  state.fontPath.clear();
  const char* chosen = std::getenv("SDL_SOUNDFONTS");
  if (chosen && *chosen) {
    return;
  }
  for (const char* path :
       {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"}) {
    std::ifstream probe(path, std::ios::binary);
    if (probe) {
      Sdl().Mix_SetSoundFonts(path);
      state.fontPath = path;
      return;
    }
  }
}

void ReportSynth(const std::string& event) {
  if (State().synthHook) {
    State().synthHook(event);
  }
}

// Frees the loaded track's synthesiser and gives its memory back to the system.
void FreeLoaded() {
  Interpreter& state = State();
  if (!state.loaded) {
    return;
  }
  Sdl().Mix_FreeMusic(state.loaded);
  state.loaded = nullptr;
  ReportSynth("free " + state.loadedName);
  state.loadedName.clear();
  malloc_trim(0);
}

// Before the idle output closes (on the audio thread, nothing playing): the loaded track holds
// a whole synthesiser made for that output; it is freed with its memory and loaded again when
// it is next played.
void ReleaseBeforeClose() {
  FreeLoaded();
  State().playingName.clear();
  State().mixerReady = false;
}

bool PrepareMixer() {
  Interpreter& state = State();
  if (!OpenAudioOutput()) {
    return false;
  }
  if (!state.mixerReady) {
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

// The whole of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return file ? bytes.str() : std::string();
}

// The path by which a file this process holds open is opened again.
std::string PathOfOpenFile(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The chosen sound font cut down to the presets the track looks up, in a memory file that the
// synthesiser opens by its path; -1 when the whole font is to be used.
int CutFontFile(const std::string& track) {
  const std::string& fontPath = State().fontPath;
  const std::optional<CTrackPresets> presets = ReadTrackPresets(track);
  if (fontPath.empty() || !presets) {
    return -1;
  }
  std::ifstream font(fontPath, std::ios::binary);
  const std::optional<std::string> cut = CutSoundFont(font, *presets);
  if (!cut) {
    return -1;
  }
  const int fd = memfd_create("vantorel-music-font", MFD_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  for (size_t written = 0; written < cut->size();) {
    const ssize_t n = write(fd, cut->data() + written, cut->size() - written);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    written += static_cast<size_t>(n);
  }
  if (!std::ifstream(PathOfOpenFile(fd))) {
    close(fd);
    return -1;  // no /proc: the synthesiser could not open it and would play nothing
  }
  return fd;
}

// Makes the synthesiser for a track from its bytes: with the sound font cut to what the track
// plays, else with the whole font. The synthesiser reads the whole (cut) font while it is made,
// so the memory file goes right after, and the mixer names the chosen font again. The
// synthesiser's library shares sample data between fonts of the same path, size and time; the
// memory files of two tracks may have the same path, so the track before must be freed first.
Mix_Music* LoadTrack(const std::string& name, const std::string& track) {
  ChooseSoundFont();
  const int cutFont = CutFontFile(track);
  if (cutFont >= 0) {
    Sdl().Mix_SetSoundFonts(PathOfOpenFile(cutFont).c_str());
  }
  SDL_RWops* bytes = Sdl().SDL_RWFromConstMem(track.data(), static_cast<int>(track.size()));
  Mix_Music* music = bytes ? Sdl().Mix_LoadMUSType_RW(bytes, MUS_MID, 1) : nullptr;
  if (cutFont >= 0) {
    Sdl().Mix_SetSoundFonts(State().fontPath.c_str());
    close(cutFont);
  }
  if (music) {
    ReportSynth("load " + name + (cutFont >= 0 ? " cut" : " whole"));
  }
  // What the loading used for a while goes back to the system.
  malloc_trim(0);
  return music;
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
  ticket->mailbox = CMailbox::Of(receiver);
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
  // Only the track that plays is kept loaded: each one holds a whole synthesiser. The one
  // before is freed before the next is made, so that there is never more than one.
  if (state.loadedName != name || !state.loaded) {
    const std::string track = ReadWholeFile(device->second);
    if (track.empty()) {
      return false;
    }
    HaltPlaying();
    FreeLoaded();  // before LoadTrack, which needs it gone
    static thread_local const bool limited = (LimitLoaderThreads(), true);
    (void)limited;
    Mix_Music* music = LoadTrack(name, track);
    if (!music) {
      return false;
    }
    state.loaded = music;
    state.loadedName = name;
  } else {
    HaltPlaying();
  }
  Mix_Music* music = state.loaded;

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

// A stopped track is freed with its synthesiser: the next play loads it again.
bool Stop(const std::string& name) {
  Interpreter& state = State();
  if (!state.devices.count(name)) {
    return false;
  }
  if (state.playingName == name) {
    HaltPlaying();
  }
  if (state.loadedName == name) {
    FreeLoaded();
  }
  return true;
}

bool Close(const std::string& name) {
  Interpreter& state = State();
  if (!Stop(name)) {
    return false;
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

void SetMciSynthHook(std::function<void(const std::string& event)> hook) {
  RunAudioJob([&] { State().synthHook = std::move(hook); });
}
