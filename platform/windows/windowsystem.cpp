// SPDX-License-Identifier: MIT
#include "platform/windows/windowsystem.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/process/commandline.h"

namespace {

// One message of Qt's while the application object is made.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  std::string file;
  std::string function;
  int line;
  QString text;
};

struct StartState {
  std::mutex lock;
  std::vector<HeldMessage> held;
  std::string program;
  std::string displayOption;
};

StartState& State() {
  static StartState* state = new StartState;  // never destroyed: Qt may log at exit
  return *state;
}

std::string Trimmed(std::string text) {
  const size_t first = text.find_first_not_of(" \t\n.");
  const size_t last = text.find_last_not_of(" \t\n.");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  StartState& state = State();
  std::vector<std::string> messages;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.held.push_back(HeldMessage{type, context.category ? context.category : "",
                                     context.file ? context.file : "",
                                     context.function ? context.function : "", context.line, text});
    if (type != QtFatalMsg) {
      return;
    }
    for (const HeldMessage& message : state.held) {
      messages.push_back(message.text.toStdString());
    }
  }
  const std::string line =
      DisplayFailureLine(state.program, state.displayOption, std::getenv("DISPLAY"), messages);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  // Qt is half made: nothing of the program exists yet that an orderly exit would need.
  std::_Exit(2);
}

}  // namespace

std::string DisplayFailureLine(const std::string& program, const std::string& displayOption,
                               const char* displayVariable,
                               const std::vector<std::string>& messages) {
  const std::string name =
      !displayOption.empty() ? displayOption : (displayVariable ? displayVariable : "");
  // The first thing Qt said is the cause ("could not connect to display :9", "Could not find
  // the Qt platform plugin ..."); its final message only says that no platform started.
  std::string why;
  if (messages.size() > 1) {
    why = Trimmed(messages.front());
  } else if (!messages.empty()) {
    const std::string& final = messages.back();
    const char* generic = "no Qt platform plugin could be initialized";
    why = final.find(generic) != std::string::npos ? generic : Trimmed(final);
  }
  if (why.empty()) {
    why = "the window system did not start";
  }
  // Qt names no plugin folder: " in \"\"" says nothing.
  const std::string noFolder = " in \"\"";
  if (why.size() > noFolder.size() && why.ends_with(noFolder)) {
    why.resize(why.size() - noFolder.size());
  }
  // A display is named only when the failure was the display's; a platform that does not
  // exist has none.
  const bool aboutDisplay = why.find("display") != std::string::npos;
  if (name.empty() && aboutDisplay) {
    why = "no display is named (DISPLAY is not set)";
  }
  why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  const std::string shown = aboutDisplay && !name.empty() ? " " + PrintableText(name) : "";
  return program + ": cannot open the display" + shown + ": " + PrintableText(why, 200);
}

std::unique_ptr<QApplication> OpenWindowSystem(int& argc, char** argv, const std::string& program,
                                               const std::string& displayOption) {
  StartState& state = State();
  state.program = program;
  state.displayOption = displayOption;
  const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  std::vector<HeldMessage> held;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    held.swap(state.held);
  }
  // It started: what Qt said meanwhile goes where it would have gone.
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                     message.category.c_str());
    if (previous) {
      previous(message.type, context, message.text);
    } else {
      qt_message_output(message.type, context, message.text);
    }
  }
  return application;
}
