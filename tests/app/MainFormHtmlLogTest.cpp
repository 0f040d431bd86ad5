// The window's saved logs beyond TXT and RTF: the HTML log, and the speakers' own colours.

#include "tests/app/WindowTestSupport.h"

#include "settings/ProfileFile.h"

#include <QAction>
#include <QDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

using namespace testing_support;

namespace {

std::string ReadBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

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
    QTextCursor cursor(log->document()->firstBlock());
    const QTextCharFormat format = cursor.charFormat();
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("DATE"), format);
}

std::string SaveAndRead(WindowFixture& window, const char* formatItem, const QString& pattern) {
    window.Form().findChild<QAction*>(formatItem)->trigger();
    const ModalSeen seen = AnswerNextMessageBox(QStringLiteral("OK"));
    window.Form().findChild<QAction*>("N3")->trigger();
    EXPECT_TRUE(*seen);
    return ReadBytes(OnlyFile(window.AppDir(), pattern));
}

std::string Fixture(const char* name) {
    return ReadBytes(QStringLiteral(SONORITE_LOG_FIXTURE_DIR "/") + QLatin1String(name));
}

// Text and rich text saves are what they were before the log learned about message kinds and
// speaker colours: the fixtures were saved by the program before that change. The same holds
// after the speaker colours were on for a while and then off again.
class SavedLogsWithoutSpeakerColours : public ::testing::TestWithParam<bool> {};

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
    window.Form().FormatWholeLog(QColor(0, 0, 128), 12);
    window.PostAndWait("\x91\xBE\x98Y", "navy, 12 points");
    if (coloursOnMeanwhile)
        colours->trigger();
    EXPECT_FALSE(colours->isChecked());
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
    bool text, richText, html;
    bool operator==(const FormatItems&) const = default;
};

FormatItems Checked(TMainForm& form) {
    return {form.findChild<QAction*>("N21")->isChecked(),
            form.findChild<QAction*>("N22")->isChecked(),
            form.findChild<QAction*>("HtmlLog1")->isChecked()};
}

void CloseWithoutLogout(TMainForm& form) {
    AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
    QTimer::singleShot(0, &form, &QWidget::close);
    ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }));
}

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
    form.findChild<QAction*>("HtmlLog1")->trigger();
    form.findChild<QAction*>("N21")->trigger();
    EXPECT_EQ(Checked(form), (FormatItems{true, false, false}));
    EXPECT_FALSE(form.State().UseHtmlLog);
}

// LogFormat is a key older copies do not know; UseRT keeps its meaning for them (rich text,
// the nearest they have, while HTML is chosen).
struct FormatCase {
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
    const auto start = [&] {
        return std::make_unique<WindowFixture>(
            [&](MainFormOptions& options) { options.AppDir = appDir; });
    };
    FormatItems chosen;
    {
        auto window = start();
        window->Form().findChild<QAction*>(c.chooseItem)->trigger();
        chosen = Checked(window->Form());
        CloseWithoutLogout(window->Form());
    }
    EXPECT_EQ(ReadSetting(appDir, "Text", "UseRT"), c.useRt);
    EXPECT_EQ(ReadSetting(appDir, "Text", "LogFormat"), c.logFormat);
    auto window = start();
    EXPECT_EQ(Checked(window->Form()), chosen);
}

INSTANTIATE_TEST_SUITE_P(Settings, LogFormatSetting,
                         ::testing::Values(FormatCase{"Text", "N21", "0", "TXT"},
                                           FormatCase{"RichText", "N22", "1", "RTF"},
                                           FormatCase{"Html", "HtmlLog1", "1", "HTML"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What an older copy wrote last stands: it knows only UseRT.
struct OlderCopyCase {
    const char* name;
    std::string text;
    FormatItems expected;
};

class LogFormatAfterAnOlderCopy : public ::testing::TestWithParam<OlderCopyCase> {};

TEST_P(LogFormatAfterAnOlderCopy, FollowsUseRt) {
    QTemporaryDir dir;
    const QString appDir = dir.path() + QLatin1Char('/');
    std::ofstream(appDir.toStdString() + "set.ini", std::ios::binary) << GetParam().text;
    WindowFixture window([&](MainFormOptions& options) { options.AppDir = appDir; });
    EXPECT_EQ(Checked(window.Form()), GetParam().expected);
}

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
    for (const QString& path : earlier)
        EXPECT_EQ(ReadBytes(path), "earlier session");
    const QString saved = OnlyFile(window.AppDir(), QStringLiteral("*-2.html"));
    EXPECT_TRUE(ReadBytes(saved).starts_with("<!DOCTYPE html>"));
    EXPECT_FALSE(window.Form().State().Log.IsHeld());
}

TEST(SavingAsHtml, AFolderThatCannotTakeTheFileIsReported) {
    const QString missing =
        QDir::tempPath() + QStringLiteral("/sonorite-no-such-dir-%1/").arg(::getpid());
    WindowFixture window([&](MainFormOptions& options) { options.AppDir = missing; });
    window.Form().findChild<QAction*>("HtmlLog1")->trigger();
    QString error;
    AnswerNextMessageBox(QStringLiteral("OK"), &error);
    window.Form().findChild<QAction*>("N3")->trigger();
    EXPECT_TRUE(error.startsWith(QStringLiteral("ファイル ") + missing)) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(".html を作成できません."))) << error.toStdString();
    EXPECT_FALSE(window.Form().State().Log.IsHeld());
}

} // namespace
