// SPDX-License-Identifier: MIT
// The help pages: they load, every link and picture resolves, the contents reach every page,
// and the program's commands and texts are named as the program shows them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "platform/windows/helpwindow.h"

namespace {

// Checks the help pages held in the program's resources from two sides: as Qt renders them, and as
// raw markup searched for references. The page list is read from the resource directory at run
// time, so a page added there falls under the general tests by itself. The menu table and the
// quoted texts are kept by hand and have to change together with the program. The helpers keep no
// results between calls, and main sets up the application and the resources before a test runs.
QStringList HelpPages() {
  return QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")}, QDir::Files);
}

// A page that cannot be opened gives a null string, which callers see as a page with no text,
// references or anchors.
QString ReadPage(const QString& page) {
  QFile file(QStringLiteral(":/help/") + page);
  if (!file.open(QIODevice::ReadOnly)) {
    return QString();
  }
  return QString::fromUtf8(file.readAll());
}

// Every run of text in the document, in order.
template <typename Visit>
void ForEachFragment(const QTextDocument& document, Visit visit) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // A block is split into fragments wherever the character format changes, so one sentence with
    // a bold word in it arrives as several visits.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().isValid()) {
        visit(block, it.fragment());
      }
    }
  }
}

QSet<QString> AnchorsOf(const QString& page) {
  QTextDocument document;
  document.setHtml(ReadPage(page));
  QSet<QString> anchors;
  ForEachFragment(document, [&](const QTextBlock&, const QTextFragment& fragment) {
    // The names come from the formats Qt builds when it parses the markup, so an anchor counts
    // only if it survived the import into the document.
    for (const QString& name : fragment.charFormat().anchorNames()) {
      anchors.insert(name);
    }
  });
  return anchors;
}

// Every href and src of the page's markup, as written.
QStringList ReferencesOf(const QString& html) {
  // Only double-quoted values are found: <a href="menus.html#top"> gives menus.html#top. The text
  // is taken raw, with no entity decoding.
  static const QRegularExpression pattern(QStringLiteral("\\b(?:href|src)\\s*=\\s*\"([^\"]*)\""));
  QStringList references;
  for (const QRegularExpressionMatch& m : pattern.globalMatch(html)) {
    references << m.captured(1);
  }
  return references;
}

// A document's sections: each level-2 heading with the texts of the blocks under it.
QMap<QString, QStringList> SectionsOf(const QTextDocument& document) {
  QMap<QString, QStringList> sections;
  QString heading;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // Blocks before the first level-2 heading are dropped, and headings of other levels count as
    // ordinary text of the current section. A heading with nothing under it gets no entry, and two
    // headings with the same text share one.
    if (block.blockFormat().headingLevel() == 2) {
      heading = block.text().trimmed();
    } else if (!heading.isEmpty()) {
      sections[heading] << block.text().simplified();
    }
  }
  return sections;
}

}  // namespace

TEST(HelpPages, EveryPageLoadsWithItsTitleStyleAndPictures) {
  const QStringList pages = HelpPages();
  // Stops here when the listing is empty or lacks these pages, as the loop below would otherwise
  // pass without checking anything.
  ASSERT_THAT(pages,
              testing::IsSupersetOf({QStringLiteral("index.html"), QStringLiteral("remote.html")}));
  // The program runs on Linux; the help speaks of no other system.
  const QRegularExpression foreign(QStringLiteral("\\b(Windows|Microsoft|MFC|WinHelp)\\b|\\.HLP"));

  CHelpBrowser browser;
  browser.resize(720, 560);  // the help window's first size
  // The browser is shown so that it is laid out at its real width, which the scroll bar check
  // depends on.
  browser.show();
  for (const QString& page : pages) {
    SCOPED_TRACE(page.toStdString());
    browser.setSource(HelpPageUrl(page));
    EXPECT_EQ(browser.source(), HelpPageUrl(page));
    // Lets pending layout work finish before the scroll bar's range is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(browser.horizontalScrollBar()->maximum(), 0) << "the page is wider than the window";
    EXPECT_TRUE(browser.documentTitle().startsWith(QLatin1String("Vantorel Help")))
        << browser.documentTitle().toStdString();
    const QString text = browser.document()->toPlainText();
    EXPECT_GT(text.size(), 400);
    EXPECT_FALSE(foreign.match(text).hasMatch()) << foreign.match(text).captured().toStdString();

    // The style sheet reached the page: the banner heading is white, as help.css makes it.
    bool sawTitle = false;
    ForEachFragment(*browser.document(), [&](const QTextBlock& block, const QTextFragment& f) {
      // Only the first fragment of the first level-1 heading is tested for its colour; later ones
      // may be styled differently.
      if (block.blockFormat().headingLevel() == 1 && !sawTitle) {
        sawTitle = true;
        EXPECT_EQ(f.charFormat().foreground().color(), QColor(0xff, 0xff, 0xff));
      }
      if (f.charFormat().isImageFormat()) {
        const QUrl name(f.charFormat().toImageFormat().name());
        // Loads the picture through the browser's own lookup. A result that holds no image
        // converts to a null QImage and fails the check.
        const QVariant picture = browser.loadResource(QTextDocument::ImageResource, name);
        EXPECT_FALSE(picture.value<QImage>().isNull()) << name.toString().toStdString();
      }
    });
    // Without this, a page with no level-1 heading would skip the colour check unnoticed.
    EXPECT_TRUE(sawTitle);
  }
}

TEST(HelpPages, EveryLinkResolvesToAPageAndAnchor) {
  const QUrl base(QStringLiteral("qrc:/help/"));
  for (const QString& page : HelpPages()) {
    const QUrl pageUrl = base.resolved(QUrl(page));
    for (const QString& reference : ReferencesOf(ReadPage(page))) {
      SCOPED_TRACE((page + QStringLiteral(" -> ") + reference).toStdString());
      const QUrl url(reference);
      // These references name a picture rather than a help file, so the path and anchor checks
      // below do not apply.
      if (url.scheme() == QLatin1String("resource")) {
        EXPECT_FALSE(CHelpBrowser::ResourcePicture(url).isNull());
        continue;
      }
      ASSERT_TRUE(url.scheme().isEmpty()) << "the help links only to its own pages";
      // On index.html, menus.html#top becomes the path /help/menus.html with the fragment top,
      // while a bare #top resolves to index.html itself.
      const QUrl target = pageUrl.resolved(url);
      // Cuts the six characters of the prefix, turning /help/menus.html into menus.html. A link
      // that climbs out of the folder is caught by the prefix check that follows.
      const QString file = target.path().mid(QStringLiteral("/help/").size());
      EXPECT_TRUE(target.path().startsWith(QLatin1String("/help/")));
      EXPECT_TRUE(QFile::exists(QStringLiteral(":/help/") + file));
      if (target.hasFragment()) {
        EXPECT_TRUE(AnchorsOf(file).contains(target.fragment()));
      }
    }
  }
}

TEST(HelpPages, ContentsPageLinksEveryPage) {
  QSet<QString> linked;
  for (const QString& reference : ReferencesOf(ReadPage(QString::fromLatin1(kHelpContentsPage)))) {
    // The path leaves out the fragment, so a link to menus.html#top counts as a link to
    // menus.html.
    linked.insert(QUrl(reference).path());
  }
  for (const QString& page : HelpPages()) {
    if (page != QLatin1String(kHelpContentsPage)) {
      EXPECT_TRUE(linked.contains(page)) << page.toStdString();
    }
  }
  // Every page leads back to the contents.
  for (const QString& page : HelpPages()) {
    // Compares the whole reference, so a link back that carries a fragment does not count here.
    EXPECT_TRUE(ReferencesOf(ReadPage(page)).contains(QLatin1String(kHelpContentsPage)) ||
                page == QLatin1String(kHelpContentsPage))
        << page.toStdString();
  }
}

// The program's menus: each command as the menu shows it (without its & mark), and the tool
// tip of its tool bar button where it has one.
struct MenuCommand {
  // Completes the section heading: Game is looked up as "The Game menu".
  const char* menu;
  const char* item;
  // Null skips both button checks.
  const char* button;
};
constexpr MenuCommand kMenuCommands[] = {
    {"Game", "New", "Start New Game"},
    {"Game", "Again", nullptr},
    {"Game", "Undo Move", nullptr},
    {"Game", "Redo Move", nullptr},
    {"Game", "Match", "Match Play"},
    {"Game", "Open", "Open A Match"},
    {"Game", "Save", "Save A Match"},
    {"Game", "Exit", nullptr},
    {"Options", "Board Designer", "Board Designer"},
    {"Options", "Forward A Move", "Forward A Move"},
    {"Options", "Backward A Move", "Backward A Move"},
    {"Options", "Sound", "Toggle Sound"},
    {"Options", "Music", "Toggle Music"},
    {"View", "Score Card", "Toggle Score Card"},
    {"View", "Chat Window", "Toggle Chat Window"},
    {"View", "Toolbar", nullptr},
    {"View", "Status Bar", nullptr},
    {"Help", "Contents", "Help Contents"},
    {"Help", "About Vantorel...", nullptr},
};

TEST(HelpPages, EveryMenuCommandIsExplainedUnderItsMenuWithItsButton) {
  CHelpBrowser browser;
  browser.setSource(HelpPageUrl(QStringLiteral("menus.html")));
  const QMap<QString, QStringList> sections = SectionsOf(*browser.document());
  const QStringList toolBar = sections.value(QStringLiteral("The tool bar"));
  ASSERT_FALSE(toolBar.isEmpty());

  for (const MenuCommand& command : kMenuCommands) {
    SCOPED_TRACE(std::string(command.menu) + " / " + command.item);
    const QString item = QString::fromLatin1(command.item);
    const QStringList section =
        sections.value(QStringLiteral("The %1 menu").arg(QLatin1String(command.menu)));
    ASSERT_FALSE(section.isEmpty());
    // The command's own entry: a block that starts with its text, naming its button.
    const auto entry = std::find_if(section.begin(), section.end(), [&](const QString& text) {
      // The trailing space keeps a command from matching a longer word: Open accepts "Open reads a
      // match" but not "Opening".
      return text == item || text.startsWith(item + QLatin1Char(' '));
    });
    ASSERT_NE(entry, section.end());
    if (command.button) {
      EXPECT_TRUE(entry->contains(QLatin1String(command.button))) << entry->toStdString();
      // This is a list lookup, so a whole block under the tool bar heading must equal the button's
      // text; the check above accepts it anywhere within the entry.
      EXPECT_TRUE(toolBar.contains(QString::fromLatin1(command.button)));
    }
  }
}

// Texts of the program's dialogs and result lines, exactly as the program shows them, on the
// page that explains them.
TEST(HelpPages, QuoteTheProgramsOwnTexts) {
  const struct {
    const char* page;
    std::vector<const char*> texts;
  } cases[] = {
      {"remote.html",
       {"Internet, LAN, Modem, Serial, Other...", "Remote Play", "Name :", "Create A Session",
        "Connect To A Session", "Choose A Session", "None Found, Rescan?", "Rescan",
        "Connected To : ", "Toggle Chat Window",
        "You Are Currently Connected. Changing Opponents Will Disconnect You.",
        "Would you like to Disconnect.", "Disconnect"}},
      {"matches.html",
       {"Name To Use", "Select Type Of Match To Play", "Select Your Opponent", "\"Best Of\"",
        "\"Up To\"", "\"Sudden Death\"", "Start New Match", "Cancel", "Wins Game", "Wins Match",
        "\"Draw!\"", "\"Draw\"", "Matches :", "Games :", "Points :", " - vs. - ",
        "Please enter an integer between 3 and 999."}},
      {"index.html", {"The four computer levels"}},
      {"opponents.html",
       {"Play Against The Computer", "at four levels", "Beginner", "Intermediate", "Advanced",
        "Expert", "Two Players On This Machine", "Name Of Opponent"}},
      {"designer.html",
       {"Player Squares", "Opponent Squares", "Empty Squares", "Post Squares", "Available Moves",
        "Eventual Move", "Board Size", "Round", "Cube", "Hide", "Colors", "Materials", "Done",
        "Open Board Design", "Save Board Design"}},
      {"files.html", {"Open Match", "Save Current Match", ".Mat", ".Brd"}},
      {"lobby.html",
       {"Online lobby (XMPP)", "Online Lobby (XMPP)", "XMPP address", "Password",
        "Log in anonymously", "Remember the password", "Lobby room", "Or join the player", "Server",
        "Create A Session", "Connect To A Session", "Choose A Session",
        "The XMPP server refused the login", "The lobby room does not exist on that server",
        "No XMPP server answered", "authentication = \"internal_hashed\"",
        "c2s_require_encryption = true", "Component \"conference.example.org\" \"muc\""}},
  };
  for (const auto& c : cases) {
    QTextDocument document;
    document.setHtml(ReadPage(QString::fromLatin1(c.page)));
    // Both sides have their white space collapsed, so line breaks in the page do not matter and
    // "Connected To : " is searched for without its last space. Case still counts, which is why
    // two spellings of the lobby's title are listed.
    const QString text = document.toPlainText().simplified();
    for (const char* expected : c.texts) {
      EXPECT_TRUE(text.contains(QString::fromUtf8(expected).simplified()))
          << c.page << ": " << expected;
    }
  }
}

int main(int argc, char** argv) {
  // A platform chosen by the caller is kept; otherwise no display is needed. This must precede the
  // QApplication, which reads the variable as it is constructed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  // Registers the help resource explicitly, since a linker may drop the automatic registration
  // when resources sit in a static library.
  Q_INIT_RESOURCE(help);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
