// SPDX-License-Identifier: MIT
#include "platform/process/commandline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Sorts the program's arguments into a CCommandLine and words the reasons for refusing them. Parse
// walks the list once, looking names up in the table of Qt options so that an option's value is
// not taken for a file. RefusalLine and StyleSheetRefusal then work from the lists Parse filled;
// the second also opens the named style sheets. Both pass the arguments they quote through
// PrintableText, which keeps control characters out of the message.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The options that Qt (its application object and the X11 platform) takes from the command
// line, with one or two leading dashes. Those with a value take the next argument whatever it
// looks like, as Qt does; -style and -stylesheet also come as -style=value.
struct QtOption {
  const char* name;
  bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"display", true},
    {"geometry", true},
    {"name", true},
    {"title", true},
    {"icon", true},
    {"visual", true},
    {"nograb", false},
    {"dograb", false},
};

// Case counts here, unlike for the program's own flags: "-Style" is not found, and the null result
// sends it to the unknown options.
const QtOption* FindQtOption(const std::string& name) {
  for (const QtOption& option : kQtOptions) {
    if (name == option.name) {
      return &option;
    }
  }
  return nullptr;
}

// The caller passes the name in lower case and without its leading dashes or slash.
bool IsOwnFlag(const std::string& lowerName) {
  return lowerName == "embedding" || lowerName == "automation";
}

// Each argument is escaped and cut by itself, so one long argument cannot push the next out of the
// message.
std::string Joined(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) {
    joined += (joined.empty() ? "" : " ") + PrintableText(argument);
  }
  return joined;
}

// Why a style sheet cannot be read as Qt reads it, or empty. The file is opened without
// waiting (a pipe with no writer would hold the open) and examined through what was opened.
std::string StyleSheetProblem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Kept before stat() runs, since that call may overwrite errno.
    const int error = errno;
    struct stat status;
    // Some things that exist cannot be opened, such as a socket or a folder without read
    // permission; their kind explains more than the error from open().
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      return S_ISDIR(status.st_mode) ? "is a folder" : "not a plain file";
    }
    return error == ENOENT ? "no such file or folder" : std::strerror(error);
  }
  struct stat status;
  std::string problem;
  if (::fstat(fd, &status) != 0) {
    problem = std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    problem = "is a folder";
  } else if (!S_ISREG(status.st_mode)) {
    problem = "not a plain file";
  } else if (status.st_size > MAX_STYLE_SHEET) {
    // The limit itself is allowed: 1048576 bytes pass, 1048577 do not.
    problem = "larger than 1 MB";
  }
  ::close(fd);
  return problem;
}

}  // namespace

// The limit counts bytes of the input, not characters shown: 80 control characters come out as 320
// characters.
std::string PrintableText(const std::string& text, size_t limit) {
  std::string shown;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    // Unsigned, so that a byte such as 0xE9 compares as 233 and prints as two hex digits, not as a
    // negative number.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x7E) {
      // Four characters, as in \x0A, and the closing null.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (text.size() > limit) {
    shown += "...";
  }
  return shown;
}

// The order of the tests matters: the end of the options comes first, then the program's own
// flags, and Qt's table last, so that only what nobody claims becomes unknown.
CCommandLine CCommandLine::Parse(const std::vector<std::string>& arguments) {
  CCommandLine line;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) {
      continue;  // names nothing
    }
    if (optionsEnded || (argument[0] != '-' && argument[0] != '/')) {
      line.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const std::string lower = Lower(argument);
    if (lower == "--help" || lower == "-h") {
      line.showHelp = true;
      continue;
    }
    if (lower == "--version") {
      line.showVersion = true;
      continue;
    }
    if (argument[0] == '/') {
      // "/Embedding" and "/Automation" are flags; any other argument starting with "/" is an
      // absolute path.
      if (IsOwnFlag(lower.substr(1))) {
        line.showSplash = false;
      } else {
        line.files.push_back(argument);
      }
      continue;
    }
    // A lone "-" counts as one dash with an empty name, which no table entry matches, so it ends
    // up among the unknown options.
    const size_t dashes = argument.size() > 1 && argument[1] == '-' ? 2 : 1;
    const std::string name = argument.substr(dashes);
    if (IsOwnFlag(Lower(name))) {
      line.showSplash = false;
      continue;
    }
    // Only the first "=" splits: "-stylesheet=a=b" gives "a=b". Other options written this way,
    // such as "-platform=xcb", are looked up whole and become unknown.
    const size_t equals = name.find('=');
    if (equals != std::string::npos &&
        (name.compare(0, equals, "style") == 0 || name.compare(0, equals, "stylesheet") == 0)) {
      if (name.compare(0, equals, "stylesheet") == 0) {
        line.styleSheets.push_back(name.substr(equals + 1));
      }
      continue;  // -style=value
    }
    const QtOption* option = FindQtOption(name);
    if (option == nullptr) {
      line.unknown.push_back(argument);
    } else if (option->takesValue) {
      if (i + 1 < arguments.size()) {
        // Skipped unread, so in "-title --help" the second word is a title and no help is shown.
        ++i;  // the value is Qt's
        if (name == "stylesheet") {
          line.styleSheets.push_back(arguments[i]);
        } else if (name == "display") {
          line.display = arguments[i];
        }
      } else {
        // Reached only when the option is the last argument, so this list never holds more than
        // one entry.
        line.missingValue.push_back(argument);
      }
    }
  }
  return line;
}

std::string CCommandLine::RefusalLine(const std::string& program) const {
  // Unknown options are reported first; a missing value is named only when there are none.
  if (!unknown.empty()) {
    return program + ": unknown option" + (unknown.size() > 1 ? "s " : " ") + Joined(unknown) +
           " (try --help)";
  }
  if (!missingValue.empty()) {
    return program + ": option " + Joined(missingValue) + " needs a value (try --help)";
  }
  return std::string();
}

std::string CCommandLine::StyleSheetRefusal(const std::string& program) const {
  for (const std::string& sheet : styleSheets) {
    // An empty name can come from "-stylesheet=" or from an empty argument after the option.
    const std::string problem = sheet.empty() ? "no file named" : StyleSheetProblem(sheet);
    if (!problem.empty()) {
      return program + ": cannot use the style sheet \"" + PrintableText(sheet) + "\": " + problem;
    }
  }
  return std::string();
}

std::string CommandLineUsage(const std::string& program) {
  return "Usage: " + program +
         " [options] [file...]\n"
         "A strategy game for two sides on a square board.\n\n"
         "Files:\n"
         "  NAME.Mat       open a saved match, as Game > Open does\n"
         "  NAME.Brd       apply a board design, as the Board Designer's Open does\n"
         "  A file that cannot be opened is named in a message; the game starts as usual.\n\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  --version      show the version and exit\n"
         "  -embedding     start without the title picture (also -automation)\n"
         "  --             end of the options: every argument after it is a file\n\n"
         "Qt's own options are taken as in every Qt program, among them -platform NAME,\n"
         "-style NAME, -geometry WxH+X+Y, -qwindowgeometry WxH+X+Y, -reverse, -display DISPLAY,\n"
         "-name NAME and -session ID.\n";
}
