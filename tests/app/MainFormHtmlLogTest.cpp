// The window's saved logs beyond TXT and RTF: the HTML log, and the speakers' own colours.

#include "tests/app/WindowTestSupport.h"

#include <QAction>
#include <QDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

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
// speaker colours: the fixtures were saved by the program before that change.
TEST(SavedLogsWithoutSpeakerColours, AreByteForByteWhatTheyWere) {
    WindowFixture window;
    for (const auto& [from, text] : kSession)
        window.PostAndWait(from, text);
    window.Form().FormatWholeLog(QColor(0, 0, 128), 12);
    window.PostAndWait("\x91\xBE\x98Y", "navy, 12 points");
    FixDateLine(window.Log());
    EXPECT_EQ(SaveAndRead(window, "N21", QStringLiteral("*.TXT")), Fixture("session.TXT"));
    EXPECT_EQ(SaveAndRead(window, "N22", QStringLiteral("*.RTF")), Fixture("session.RTF"));
}

} // namespace
