// The window's saved logs beyond TXT and RTF: the HTML log, and the speakers' own colours.

#include "settings/ColorQt.h"
#include "settings/ProfileFile.h"
#include "settings/SpeakerColor.h"
#include "tests/app/HeadlessChromium.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/logfile/RtfReader.h"
#include "text/Cp932Qt.h"
#include "text/TextToIntOrZero.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

// Failures show texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace testing_support;

namespace {

// Binary mode keeps CR LF pairs as they are on disk, which the byte-for-byte comparisons depend
// on. A file that cannot be opened reads as an empty string, so a missing file shows up as a
// failed comparison in the caller.
std::string ReadBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The directory must end in a slash, because the path is made by plain joining. A count other than
// one is recorded as a failure but does not stop the test: with no match the result is a null
// string, with several it is the first of the listing.
QString OnlyFile(const QString& dir, const QString& pattern) {
    const QStringList files = QDir(dir).entryList({pattern}, QDir::Files);
    EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
    return files.isEmpty() ? QString() : dir + files.first();
}

// A session with every kind of message and the awkward texts players produce: markup and
// entities, quotes, control characters, line breaks, characters of code page 932's extensions
// and bytes that are no code page 932 at all. Sender and text as they come off the wire.
const std::vector<std::pair<std::string, std::string>> kSession = {
    {"\x91\xBE\x98Y", "\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD"}, // 太郎: こんにちは
    {"<b>&amp;\"'", "a < b && c > d \"q\" 'r'"},
    {"1", "3\x81i\x91\xBE\x98Y\x81j"},
    {"  1", "3\x82\xC6"
            "5\x81"
            "A\x8D\x87\x8Cv8\x81i\x89\xD4\x8Eq\x81j"},
    {"2", "\x81@\x96\xE9\x82\xAA\x96\xBE\x82\xAF\x82\xE9"},
    {"3", "\x96\x9E\x8C\x8E\x81i\x91\xBE\x98Y\x81j"},
    {"\x89\xD4\x8Eq", "one\r\ntwo\rthree\nfour"},
    {"tab\tname", "ctl:\x01\x02\x1b\x7f end\ttab"},
    {"\x87\x40\xFB\xFC", "\x87\x40\x87\x41 \xFB\xFC \xED\x40"}, // ①② 髙 and an NEC-selected kanji
    {"bad\xFF", "\x81\x20\xA0\x80 half-width \xB1\xB2"},
    {"\x91\xBE\x98Y", "ends with a break\r\n"},
    {"next", "after the break"},
    {"4", "\x83\x8D\x83O\x83"
          "A\x83"
          "E\x83g>>\x91\xBE\x98Y"},
};

// The start-up date line changes every day; the saved files are compared with it fixed.
void FixDateLine(QTextEdit* log) {
    // The format is read before the line is selected and replaced, so DATE looks like the text it
    // stands in for. The selection stops short of the paragraph mark, so the line after it stays a
    // line of its own.
    QTextCursor cursor(log->document()->firstBlock());
    const QTextCharFormat format = cursor.charFormat();
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("DATE"), format);
}

// The answer is arranged before the save is triggered, because the confirmation is modal and
// trigger() does not return until it is closed. The pattern must match one file only, so a test
// may save once for each extension in the same window.
std::string SaveAndRead(WindowFixture& window, const char* formatItem, const QString& pattern) {
    window.Form().findChild<QAction*>(formatItem)->trigger();
    const ModalSeen seen = AnswerNextMessageBox(QStringLiteral("OK"));
    window.Form().findChild<QAction*>("N3")->trigger();
    EXPECT_TRUE(*seen);
    return ReadBytes(OnlyFile(window.AppDir(), pattern));
}

// The macro is a string literal, joined with the slash at compile time. A fixture that is missing
// reads as empty and fails the comparison.
std::string Fixture(const char* name) {
    return ReadBytes(QStringLiteral(SONORITE_LOG_FIXTURE_DIR "/") + QLatin1String(name));
}

// Text and rich text saves are what they were before the log learned about message kinds and
// speaker colours: the fixtures were saved by the program before that change. The same holds
// after the speaker colours were on for a while and then off again.
class SavedLogsWithoutSpeakerColours : public ::testing::TestWithParam<bool> {};

// With the parameter true, the colours are on for the whole session and go off just before the
// saves, so names that were once coloured have to return to the plain format. With false the
// switch is never touched, and both runs are held to the same fixtures.
TEST_P(SavedLogsWithoutSpeakerColours, AreByteForByteWhatTheyWere) {
    const bool coloursOnMeanwhile = GetParam();
    WindowFixture window;
    QAction* colours = window.Form().findChild<QAction*>("SpeakerColors1");
    ASSERT_NE(colours, nullptr);
    EXPECT_FALSE(colours->isChecked());
    if (coloursOnMeanwhile)
        colours->trigger();
    for (const auto& [from, text] : kSession)
        window.PostAndWait(from, text);
    // The log is reformatted in the middle of the session, and one more message follows, so the
    // fixtures cover both text that was changed afterwards and text that arrives under the new
    // format.
    window.Form().FormatWholeLog(QColor(0, 0, 128), 12);
    window.PostAndWait("\x91\xBE\x98Y", "navy, 12 points");
    if (coloursOnMeanwhile)
        colours->trigger();
    EXPECT_FALSE(colours->isChecked());
    // This has to come before both saves, since each of them writes the first line.
    FixDateLine(window.Log());
    EXPECT_EQ(SaveAndRead(window, "N21", QStringLiteral("*.TXT")), Fixture("session.TXT"));
    EXPECT_EQ(SaveAndRead(window, "N22", QStringLiteral("*.RTF")), Fixture("session.RTF"));
}

INSTANTIATE_TEST_SUITE_P(Saving, SavedLogsWithoutSpeakerColours, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "AfterTheSwitchWasOn" : "Never");
                         });

// ---------------------------------------------------------------------------------------------
// The format menu and set.ini

struct FormatItems {
    // One flag for each menu item, in the order in which Checked() fills them. The defaulted
    // comparison lets a test check all three at once, so an item left ticked by mistake fails as
    // well as one not ticked.
    bool text, richText, html;
    bool operator==(const FormatItems&) const = default;
};

FormatItems Checked(TMainForm& form) {
    return {form.findChild<QAction*>("N21")->isChecked(),
            form.findChild<QAction*>("N22")->isChecked(),
            form.findChild<QAction*>("HtmlLog1")->isChecked()};
}

// Closing asks a question, answered here with No. An ASSERT in a helper leaves only the helper, so
// after a failed wait the calling test still goes on.
void CloseWithoutLogout(TMainForm& form) {
    AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
    // The close is queued and runs from the event loop during the wait below, not inside this
    // call. With the form as context, it is dropped if the form is destroyed first.
    QTimer::singleShot(0, &form, &QWidget::close);
    ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }));
}

// The fallback "(none)" is a value no test expects, so a key that was not written cannot pass for
// one that holds "0" or "1".
std::string ReadSetting(const QString& appDir, const char* section, const char* key) {
    return sonorite::ProfileFile((appDir + QStringLiteral("set.ini")).toStdString())
        .ReadString(section, key, "(none)");
}

TEST(LogFormatMenu, HtmlIsAThirdChoiceBesideTextAndRichText) {
    WindowFixture window;
    TMainForm& form = window.Form();
    EXPECT_EQ(Checked(form), (FormatItems{true, false, false}));
    form.findChild<QAction*>("HtmlLog1")->trigger();
    EXPECT_EQ(Checked(form), (FormatItems{false, false, true}));
    form.findChild<QAction*>("HtmlLog1")->trigger(); // choosing it again keeps it
    EXPECT_EQ(Checked(form), (FormatItems{false, false, true}));
    form.findChild<QAction*>("N22")->trigger();
    EXPECT_EQ(Checked(form), (FormatItems{false, true, false}));
    // Text is chosen from HTML here, while the step before left HTML for rich text, so both ways
    // out of the third choice are tried. The state's own flag has to follow the menu.
    form.findChild<QAction*>("HtmlLog1")->trigger();
    form.findChild<QAction*>("N21")->trigger();
    EXPECT_EQ(Checked(form), (FormatItems{true, false, false}));
    EXPECT_FALSE(form.State().UseHtmlLog);
}

// LogFormat is a key older copies do not know; UseRT keeps its meaning for them (rich text,
// the nearest they have, while HTML is chosen).
struct FormatCase {
    // The name becomes part of the test's name, so it may hold only letters, digits and
    // underscores. chooseItem is the object name of the menu action, and the last two are the
    // exact strings expected in set.ini.
    const char* name;
    const char* chooseItem;
    std::string useRt;
    std::string logFormat;
};

class LogFormatSetting : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LogFormatSetting, IsWrittenBesideUseRtAndReadBack) {
    const FormatCase& c = GetParam();
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    // Each call makes a new window on the same folder, so the second one starts from the set.ini
    // the first one left. The folder is declared before the windows and therefore outlives them.
    const auto start = [&] {
        return std::make_unique<WindowFixture>(
            [&](sonorite::MainFormOptions& options) { options.AppDir = appDir; });
    };
    FormatItems chosen;
    {
        // The inner scope destroys the first window before the file is read and the second window
        // starts.
        auto window = start();
        window->Form().findChild<QAction*>(c.chooseItem)->trigger();
        chosen = Checked(window->Form());
        CloseWithoutLogout(window->Form());
    }
    EXPECT_EQ(ReadSetting(appDir, "Text", "UseRT"), c.useRt);
    EXPECT_EQ(ReadSetting(appDir, "Text", "LogFormat"), c.logFormat);
    auto window = start();
    // The second window is compared with what the first one showed, so this checks the round trip,
    // while the two checks above pin the strings in the file.
    EXPECT_EQ(Checked(window->Form()), chosen);
}

INSTANTIATE_TEST_SUITE_P(Settings, LogFormatSetting,
                         ::testing::Values(FormatCase{"Text", "N21", "0", "TXT"},
                                           FormatCase{"RichText", "N22", "1", "RTF"},
                                           FormatCase{"Html", "HtmlLog1", "1", "HTML"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What an older copy wrote last stands: it knows only UseRT.
struct OlderCopyCase {
    // The text is the complete set.ini found at the start, and expected is the menu state the
    // window must show for it.
    const char* name;
    std::string text;
    FormatItems expected;
};

class LogFormatAfterAnOlderCopy : public ::testing::TestWithParam<OlderCopyCase> {};

TEST_P(LogFormatAfterAnOlderCopy, FollowsUseRt) {
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the window below reads it. Binary mode writes the CR LF pairs unchanged.
    std::ofstream(appDir.toStdString() + "set.ini", std::ios::binary) << GetParam().text;
    WindowFixture window([&](sonorite::MainFormOptions& options) { options.AppDir = appDir; });
    EXPECT_EQ(Checked(window.Form()), GetParam().expected);
}

// UseRT=0 wins over LogFormat=HTML and gives text. With UseRT=1 the second key decides: "html" in
// small letters still means HTML, while a missing key or the unknown "PDF" falls back to rich
// text.
INSTANTIATE_TEST_SUITE_P(
    Settings, LogFormatAfterAnOlderCopy,
    ::testing::Values(
        OlderCopyCase{
            "ChoseTextSinceHtml", "[Text]\r\nUseRT=0\r\nLogFormat=HTML\r\n", {true, false, false}},
        OlderCopyCase{
            "KeptRichText", "[Text]\r\nUseRT=1\r\nLogFormat=html\r\n", {false, false, true}},
        OlderCopyCase{"NeverSawHtml", "[Text]\r\nUseRT=1\r\n", {false, true, false}},
        OlderCopyCase{
            "UnknownFormat", "[Text]\r\nUseRT=1\r\nLogFormat=PDF\r\n", {false, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Saving as HTML

QString MinuteName(std::time_t when) {
    // Month, day, hour and minute in local time, two digits each: 9 March, 14:05 gives "03091405".
    // tm_mon counts from 0, hence the added one.
    std::tm local{};
    localtime_r(&when, &local);
    char name[64];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    return QString::fromLatin1(name);
}

TEST(SavingAsHtml, WritesANewFileNamedByTheMinuteAndNeverReplacesOne) {
    WindowFixture window;
    window.PostAndWait("\x91\xBE\x98Y", "hello");
    window.Form().findChild<QAction*>("HtmlLog1")->trigger();
    // Files of this minute's name (and the next one's, should the minute turn meanwhile).
    const std::time_t now = std::time(nullptr);
    // Both names the save could pick are taken beforehand, so the test does not depend on when the
    // minute turns. Whichever name is tried, the save must move on to the same name with "-2"
    // added.
    QStringList earlier;
    for (const std::time_t when : {now, now + 60}) {
        const QString path = window.AppDir() + MinuteName(when) + QStringLiteral(".html");
        std::ofstream(path.toStdString(), std::ios::binary) << "earlier session";
        earlier << path;
    }
    QString confirmation;
    const ModalSeen seen = AnswerNextMessageBox(QStringLiteral("OK"), &confirmation);
    window.Form().findChild<QAction*>("N3")->trigger();
    ASSERT_TRUE(*seen);
    EXPECT_EQ(confirmation, QStringLiteral("ログを保存しました"));
    // Both earlier files must keep their content, whichever of the two names the save ran into.
    for (const QString& path : earlier)
        EXPECT_EQ(ReadBytes(path), "earlier session");
    const QString saved = OnlyFile(window.AppDir(), QStringLiteral("*-2.html"));
    EXPECT_TRUE(ReadBytes(saved).starts_with("<!DOCTYPE html>"));
    // The log is held while the confirmation is open; a hold left behind would keep later messages
    // from being shown.
    EXPECT_FALSE(window.Form().State().Log.IsHeld());
}

TEST(SavingAsHtml, AFolderThatCannotTakeTheFileIsReported) {
    // The process number keeps the name from matching a folder of another test run.
    const QString missing =
        QDir::tempPath() + QStringLiteral("/sonorite-no-such-dir-%1/").arg(::getpid());
    WindowFixture window([&](sonorite::MainFormOptions& options) { options.AppDir = missing; });
    window.Form().findChild<QAction*>("HtmlLog1")->trigger();
    QString error;
    AnswerNextMessageBox(QStringLiteral("OK"), &error);
    window.Form().findChild<QAction*>("N3")->trigger();
    // The file name in the middle depends on the minute, so only the two ends of the message are
    // compared. If no box appears, the text stays empty and both checks fail.
    EXPECT_TRUE(error.startsWith(QStringLiteral("ファイル ") + missing)) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(".html を作成できません."))) << error.toStdString();
    // The hold on the log must be released after a failed save too.
    EXPECT_FALSE(window.Form().State().Log.IsHeld());
}

// ---------------------------------------------------------------------------------------------
// Speaker colours

const std::string kTaro = "\x91\xBE\x98Y";   // 太郎
const std::string kHanako = "\x89\xD4\x8Eq"; // 花子

// The colour of the log's text at the first place the text occurs from `from` on.
QColor ColourOf(QTextEdit* log, const QString& text, int from = 0) {
    // A text that is not found is reported as a failure without stopping the test.
    const QTextCursor found = log->document()->find(text, from);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor at(log->document());
    // For a match starting at 10 the cursor goes to 11 and so reads character 10, the first of the
    // match. For a name in brackets that is the opening bracket, which therefore has to carry the
    // speaker's colour too.
    at.setPosition(found.selectionStart() + 1); // the format of the character before
    return at.charFormat().foreground().color();
}

// The expected colour comes from the program's own functions, so these tests check where and when
// a colour is applied, not which colour a name gets.
QColor SpeakerColour(const std::string& name, sonorite::TColor background) {
    return sonorite::ToQColor(sonorite::SpeakerColor(sonorite::SpeakerKey(name), background));
}

TEST(SpeakerColours, GiveEveryNameItsOwnColourWhileTheRestKeepsTheLogsColour) {
    WindowFixture window;
    QTextEdit* log = window.Log();
    window.PostAndWait(kTaro, "before the switch");
    window.Form().findChild<QAction*>("SpeakerColors1")->trigger();
    EXPECT_TRUE(window.Form().findChild<QAction*>("SpeakerColors1")->isChecked());
    window.PostAndWait(kHanako, "hello");
    window.PostAndWait("1", "6\x81i\x91\xBE\x98Y\x81j");
    window.PostAndWait(kTaro, "again");
    // The expected colours depend on the background, and this is the one the log is taken to have
    // until SetBackColor is called below.
    const sonorite::TColor pink = 0x00DDDDFC;
    // If the two names shared a colour, the checks below could not tell one speaker's from the
    // other's, so the test stops here.
    ASSERT_NE(SpeakerColour(kTaro, pink), SpeakerColour(kHanako, pink));
    // Names shown before the switch was turned on take their colours too.
    EXPECT_EQ(ColourOf(log, QStringLiteral("[太郎]")), SpeakerColour(kTaro, pink));
    EXPECT_EQ(ColourOf(log, QStringLiteral("[花子]")), SpeakerColour(kHanako, pink));
    const int again = log->document()->find(QStringLiteral("again")).selectionStart();
    // The label "[太郎] " is five characters long, so starting six before "again" finds the label of
    // this message. A search from the beginning would stop at the first message instead.
    EXPECT_EQ(ColourOf(log, QStringLiteral("[太郎]"), again - 6), SpeakerColour(kTaro, pink));
    EXPECT_EQ(ColourOf(log, QStringLiteral("hello")), QColor(Qt::black));
    EXPECT_EQ(ColourOf(log, QStringLiteral("<サイコロ>")), QColor(Qt::black));

    // A new text colour leaves the names theirs; a dark background gives them light colours.
    window.Form().FormatWholeLog(QColor(0, 128, 0), std::nullopt);
    EXPECT_EQ(ColourOf(log, QStringLiteral("[花子]")), SpeakerColour(kHanako, pink));
    EXPECT_EQ(ColourOf(log, QStringLiteral("hello")), QColor(0, 128, 0));
    window.Form().SetBackColor(sonorite::clNavy);
    EXPECT_EQ(ColourOf(log, QStringLiteral("[花子]")), SpeakerColour(kHanako, sonorite::clNavy));
    // Without this difference the check above would pass even if the names had kept their old
    // colours.
    EXPECT_NE(SpeakerColour(kHanako, sonorite::clNavy), SpeakerColour(kHanako, pink));

    // Off, the names are in the log's colour again.
    window.Form().findChild<QAction*>("SpeakerColors1")->trigger();
    // The names go back to the green set meanwhile, not to the black the log started with.
    EXPECT_EQ(ColourOf(log, QStringLiteral("[花子]")), QColor(0, 128, 0));
    EXPECT_EQ(ColourOf(log, QStringLiteral("[太郎]")), QColor(0, 128, 0));
}

TEST(SpeakerColours, AreOffAtFirstAndKeptInSetIni) {
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    const auto start = [&] {
        return std::make_unique<WindowFixture>(
            [&](sonorite::MainFormOptions& options) { options.AppDir = appDir; });
    };
    {
        auto window = start();
        EXPECT_FALSE(window->Form().findChild<QAction*>("SpeakerColors1")->isChecked());
        CloseWithoutLogout(window->Form());
    }
    // The key is written even though the switch was never touched; an absent key would read as
    // "(none)".
    EXPECT_EQ(ReadSetting(appDir, "Text", "SpeakerColors"), "0");
    {
        auto window = start();
        window->Form().findChild<QAction*>("SpeakerColors1")->trigger();
        CloseWithoutLogout(window->Form());
    }
    EXPECT_EQ(ReadSetting(appDir, "Text", "SpeakerColors"), "1");
    auto window = start();
    EXPECT_TRUE(window->Form().findChild<QAction*>("SpeakerColors1")->isChecked());
    window->PostAndWait(kTaro, "x");
    // The tick alone is not enough: a message arriving after the restart must really be coloured.
    EXPECT_EQ(ColourOf(window->Log(), QStringLiteral("[太郎]")), SpeakerColour(kTaro, 0x00DDDDFC));
}

TEST(SpeakerColours, ShowInTheRichTextSave) {
    WindowFixture window;
    window.Form().findChild<QAction*>("SpeakerColors1")->trigger();
    window.PostAndWait(kTaro, "x");
    const std::string rtf = SaveAndRead(window, "N22", QStringLiteral("*.RTF"));
    std::string error;
    const auto read = sonorite::test::ReadRtf(rtf, error);
    ASSERT_TRUE(read) << error;
    // The run's text is still in code page 932, so it is searched with the raw bytes. The whole
    // label, brackets and space included, must lie in a single run.
    const auto name = std::find_if(read->runs.begin(), read->runs.end(), [](const auto& run) {
        return run.text.find("[" + kTaro + "] ") != std::string::npos;
    });
    ASSERT_NE(name, read->runs.end()) << rtf;
    EXPECT_EQ(name->color, sonorite::SpeakerColor(sonorite::SpeakerKey(kTaro), 0x00DDDDFC));
    EXPECT_TRUE(name->bold);
}

// ---------------------------------------------------------------------------------------------
// The saved page, checked by tools

// The session as the window shows it, saved as HTML; the path of the page.
QString SaveSessionAsHtml(WindowFixture& window) {
    // The page is looked up by extension, so the folder must hold no other HTML file when this is
    // called.
    const ModalSeen seen = AnswerNextMessageBox(QStringLiteral("OK"));
    window.Form().findChild<QAction*>("HtmlLog1")->trigger();
    window.Form().findChild<QAction*>("N3")->trigger();
    EXPECT_TRUE(*seen);
    return OnlyFile(window.AppDir(), QStringLiteral("*.html"));
}

TEST(HtmlLogFile, PassesTheHtmlChecker) {
    const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    if (tidy.isEmpty()) {
        GTEST_SKIP() << "tidy is not installed (Debian package tidy)";
    }
    WindowFixture window;
    window.Form().findChild<QAction*>("SpeakerColors1")->trigger();
    for (const auto& [from, text] : kSession)
        window.PostAndWait(from, text);
    // A message without text would leave an empty element unless the page handles it, so one is
    // added for the checker to see.
    window.PostAndWait("2", "");
    const QString page = SaveSessionAsHtml(window);
    QProcess checker;
    // Complaints arrive on the error channel; merged, they are part of what readAll() returns.
    checker.setProcessChannelMode(QProcess::MergedChannels);
    // -e: errors and warnings only; every warning counts.
    checker.start(tidy, {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-utf8"),
                         QStringLiteral("--show-warnings"), QStringLiteral("yes"), page});
    ASSERT_TRUE(checker.waitForFinished(60000));
    // The output streamed here is read only when the check fails, so after a success the next line
    // still sees everything the checker wrote.
    EXPECT_EQ(checker.exitCode(), 0) << checker.readAll().toStdString();
    EXPECT_EQ(checker.readAll().toStdString(), "");
}

// What one message of the window's log shows: its characters as the page must render them,
// each with its colour and weight.
struct ShownCharacter {
    // The window's text and the browser's are both broken down into this form, so they can be
    // compared position by position.
    QChar character;
    QString colour; // as the browser computes it: "rgb(r, g, b)"
    QString weight; // "400" or "700"
};

// The spacing has to match the browser's own wording, because the colours are compared as strings:
// QColor(0x20, 0x30, 0x40) gives "rgb(32, 48, 64)".
QString CssColour(const QColor& colour) {
    return QStringLiteral("rgb(%1, %2, %3)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue());
}

// The page shows a control character as its picture, where the log shows a box.
QChar AsThePageShowsIt(QChar c) {
    // Line breaks and tabs must be dealt with before the range check below, which would otherwise
    // turn them into pictures.
    if (c == QChar::ParagraphSeparator || c == QLatin1Char('\n')) {
        return QLatin1Char('\n');
    }
    if (c == QLatin1Char('\t')) {
        return c;
    }
    if (c.unicode() < 0x20) {
        // The pictures stand in the order of the codes: 0x1B becomes U+241B. Delete, 0x7F, lies
        // outside that run and has a picture of its own, U+2421.
        return QChar(0x2400 + c.unicode());
    }
    return c.unicode() == 0x7F ? QChar(0x2421) : c;
}

// Leading and trailing line breaks belong to the paragraph marks between messages.
template <class T> void TrimBreaks(std::vector<T>& shown, QChar (*of)(const T&)) {
    // Only breaks at the two ends go; those inside a message stay and are compared. A list of
    // nothing but breaks ends up empty.
    while (!shown.empty() && of(shown.front()) == QLatin1Char('\n'))
        shown.erase(shown.begin());
    while (!shown.empty() && of(shown.back()) == QLatin1Char('\n'))
        shown.pop_back();
}

QChar CharacterOf(const ShownCharacter& shown) {
    return shown.character;
}

// The stretch runs from the first position up to, but not including, the second.
std::vector<ShownCharacter> WindowShows(QTextEdit* log, int from, int to) {
    std::vector<ShownCharacter> shown;
    const QColor text = log->palette().color(QPalette::Text);
    for (int position = from; position < to; ++position) {
        QTextCursor at(log->document());
        // The cursor reads the format of the character before it, hence the added one. After a
        // paragraph mark it stands at the start of the next block and reads that block's format
        // instead, which does no harm because line breaks are left out of the style comparison.
        at.setPosition(position + 1);
        const QTextCharFormat format = at.charFormat();
        // A format without a foreground of its own is drawn in the palette's text colour; its
        // brush would say nothing about what is seen.
        const QColor colour =
            format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : text;
        shown.push_back(
            {AsThePageShowsIt(log->document()->characterAt(position)), CssColour(colour),
             format.fontWeight() >= QFont::Bold ? QStringLiteral("700") : QStringLiteral("400")});
    }
    TrimBreaks(shown, &CharacterOf);
    return shown;
}

QString Text(const std::vector<ShownCharacter>& shown) {
    QString text;
    for (const ShownCharacter& c : shown)
        text += c.character;
    return text;
}

// Run in the page over the DevTools protocol: every message <div> with its classes, the text
// the browser renders for it and for its speaker, and each text node with its computed style.
const char* const kReadThePage = R"JS((() => {
  const messages = [];
  for (const div of document.querySelectorAll('div.msg')) {
    const runs = [];
    const walk = (node) => {
      for (const child of node.childNodes) {
        if (child.nodeType === Node.TEXT_NODE) {
          const style = getComputedStyle(child.parentElement);
          runs.push({text: child.data, color: style.color, weight: style.fontWeight});
        } else if (child.nodeName === 'BR') {
          runs.push({text: '\n', color: '', weight: ''});
        } else {
          walk(child);
        }
      }
    };
    walk(div);
    const speaker = div.querySelector(':scope > span.speaker');
    messages.push({classes: div.className, rendered: div.innerText,
                   speaker: speaker ? speaker.innerText : null, runs});
  }
  return {background: getComputedStyle(document.body).backgroundColor,
          title: document.title, messages};
})())JS";

TEST(HtmlLogInChromium, ShowsEveryMessageAsTheWindowDoes) {
    const QString chromium = HeadlessChromium::Find();
    if (chromium.isEmpty()) {
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
    }
    WindowFixture window;
    window.Form().findChild<QAction*>("SpeakerColors1")->trigger();
    window.Form().FormatWholeLog(QColor(0x20, 0x30, 0x40), std::nullopt);
    // The additions try runs of spaces, a tab, trailing spaces and an empty narration, followed by
    // a last line that shows whether the empty one shifted anything.
    auto session = kSession;
    session.push_back({"GM", "  two  spaces,   three, a\ttab and trailing  "});
    session.push_back({"2", ""});
    session.push_back({kTaro, "the last line"});
    // Each message's stretch of the log, as the window rendered it.
    struct Shown {
        std::string sender;
        int from, to;
    };
    std::vector<Shown> shown;
    for (const auto& [from, text] : session) {
        // The count includes the final paragraph mark, so one less is the end position. If the
        // count goes from 100 to 120, the message's stretch is 99 up to 119.
        const int start = window.Log()->document()->characterCount() - 1;
        window.PostAndWait(from, text);
        shown.push_back({from, start, window.Log()->document()->characterCount() - 1});
    }
    const QString page = SaveSessionAsHtml(window);

    // Declared before the browser, so the profile folder is removed only after the browser object
    // is gone.
    QTemporaryDir profile;
    QString failure;
    const auto browser = HeadlessChromium::Start(chromium, profile.path(), &failure);
    if (!browser) {
        GTEST_SKIP() << "Chromium cannot run here: " << failure.toStdString();
    }
    const auto read = browser->Evaluate(QUrl::fromLocalFile(page).toString(),
                                        QLatin1String(kReadThePage), &failure);
    ASSERT_TRUE(read) << failure.toStdString();
    const QJsonObject result = read->toObject();
    EXPECT_EQ(result.value(QStringLiteral("background")).toString(),
              CssColour(window.Log()->palette().color(QPalette::Base)));
    EXPECT_EQ(result.value(QStringLiteral("title")).toString(),
              window.Log()->document()->firstBlock().text() + QStringLiteral(" - ソノリテ"));
    const QJsonArray messages = result.value(QStringLiteral("messages")).toArray();
    // The start-up lines, then one <div> for every message.
    ASSERT_EQ(messages.size(), static_cast<qsizetype>(shown.size()) + 1);
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("classes")).toString(),
              QStringLiteral("msg system"));

    std::set<QString> speakerColours;
    for (size_t i = 0; i < shown.size(); ++i) {
        const QJsonObject message = messages[static_cast<qsizetype>(i) + 1].toObject();
        const std::string& sender = shown[i].sender;
        SCOPED_TRACE("message " + std::to_string(i) + " from " + sender);
        // The number is used directly as an index into the classes below, so the senders in the
        // session must read as 0 to 4. A name such as "GM" reads as 0 and is chat.
        const int kind = TextToIntOrZero(sender);
        const char* classes[] = {"msg chat", "msg dice", "msg narration", "msg limited",
                                 "msg system logout"};
        EXPECT_EQ(message.value(QStringLiteral("classes")).toString(),
                  QLatin1String(classes[kind]));

        const std::vector<ShownCharacter> expected =
            WindowShows(window.Log(), shown[i].from, shown[i].to);
        // What the browser renders, line breaks and spaces included.
        QString rendered = message.value(QStringLiteral("rendered")).toString();
        // The expected text has lost its trailing breaks in WindowShows(), so they are taken off
        // here as well.
        while (rendered.endsWith(QLatin1Char('\n')))
            rendered.chop(1);
        EXPECT_EQ(rendered, Text(expected));

        // Character by character, the colour and weight the browser computed.
        std::vector<ShownCharacter> inPage;
        // The runs are split into single characters because the browser's text nodes need not
        // begin and end where the log's formats do.
        for (const QJsonValue run : message.value(QStringLiteral("runs")).toArray()) {
            const QJsonObject r = run.toObject();
            for (const QChar c : r.value(QStringLiteral("text")).toString())
                inPage.push_back({c, r.value(QStringLiteral("color")).toString(),
                                  r.value(QStringLiteral("weight")).toString()});
        }
        TrimBreaks(inPage, &CharacterOf);
        // Equal texts mean equal lengths, which the loop below needs in order to use one index for
        // both lists.
        ASSERT_EQ(Text(inPage), Text(expected));
        for (size_t c = 0; c < expected.size(); ++c) {
            // The script records a line break with an empty colour and weight, so there is no
            // style to compare.
            if (expected[c].character == QLatin1Char('\n'))
                continue;
            EXPECT_EQ(inPage[c].colour, expected[c].colour) << "character " << c;
            EXPECT_EQ(inPage[c].weight, expected[c].weight) << "character " << c;
        }
        if (kind == 0) {
            QString speaker = message.value(QStringLiteral("speaker")).toString();
            while (speaker.endsWith(QLatin1Char('\n')))
                speaker.chop(1);
            QString name;
            // The sender is converted from its wire bytes and given the same pictures for control
            // characters, so a name that holds some is still expected correctly.
            for (const QChar c : sonorite::FromCp932(sender))
                name += AsThePageShowsIt(c);
            EXPECT_EQ(speaker, QLatin1Char('[') + name + QStringLiteral("] "));
            // After trimming, the first character is the label's opening bracket, so this collects
            // the colour of the name and not of the message.
            speakerColours.insert(inPage.front().colour);
        }
    }
    // The names came in colours of their own, and the test saw them.
    EXPECT_GE(speakerColours.size(), 3u);
}

} // namespace
