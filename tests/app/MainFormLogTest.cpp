// The window receiving messages: start-up lines, the layout of each kind, bold runs, the
// user's selection and the log's length limit.

#include "tests/app/WindowTestSupport.h"
#include "text/Cp932Codec.h"
#include "transport/NMMsg.h"

#include <QDate>
#include <QScrollBar>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <thread>

using namespace testing_support;

namespace {

// PostAndWait is given raw code page bytes, so the Japanese texts are encoded first; the tests
// that send plain ASCII pass their literals as they are.
std::string Sjis(const std::u16string& text) {
    return sonorite::EncodeCp932(text);
}

std::vector<LogRun> RunsAfterStartUp(const WindowFixture& window) {
    std::vector<LogRun> runs = window.LogRuns();
    // The date line and the product name come first, in regular weight.
    EXPECT_GE(runs.size(), 1u);
    EXPECT_FALSE(runs.front().bold);
    const QString header = window.LogText().section(QLatin1Char('\n'), 0, 1);
    EXPECT_TRUE(runs.front().text.startsWith(header));
    runs.front().text.remove(0, header.size());
    // After a chat message, which starts in bold, nothing is left of the first run; an empty run
    // would shift all the expected indexes by one.
    if (runs.front().text.isEmpty())
        runs.erase(runs.begin());
    return runs;
}

// Today in the Reiwa era (from 2019): "令和8年12月15日".
QString ReiwaDate(const QDate& day) {
    // With 2018 taken off, 2019 is year 1 and 2026 is year 8. Month and day are written without
    // leading zeros.
    return QStringLiteral("令和%1年%2月%3日")
        .arg(day.year() - 2018)
        .arg(day.month())
        .arg(day.day());
}

TEST(MainFormStartUp, LogHoldsTodaysEraDateAndTheProductNameWithoutATrailingBreak) {
    const QDate before = QDate::currentDate();
    WindowFixture window;
    const QDate after = QDate::currentDate();
    const QStringList lines = window.LogText().split(QLatin1Char('\n'));
    // A break after the product name would give split a third, empty element, so the count of two
    // also checks that there is none.
    ASSERT_EQ(lines.size(), 2);
    // Started across midnight: either day.
    EXPECT_TRUE(lines[0] == ReiwaDate(before) || lines[0] == ReiwaDate(after))
        << lines[0].toStdString() << " is not " << ReiwaDate(after).toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("ソノリテ"));
    for (const LogRun& run : window.LogRuns())
        EXPECT_FALSE(run.bold);
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("ソノリテ"));
    EXPECT_EQ(window.Form().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(),
              QStringLiteral("127.0.0.1"));
}

struct KindCase {
    std::u16string from;
    std::u16string text;
    std::vector<LogRun> runs; // what the message adds, the leading break included
};

// Each case gets a new window, so the runs left after the start-up lines come from one message
// alone.
class MessageKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(MessageKinds, AppearInTheLayoutOfTheirKind) {
    WindowFixture window;
    window.PostAndWait(Sjis(GetParam().from), Sjis(GetParam().text));
    const std::vector<LogRun> runs = RunsAfterStartUp(window);
    // The sizes have to agree before the loop, which indexes both vectors with the same i.
    ASSERT_EQ(runs.size(), GetParam().runs.size()) << window.LogText().toStdString();
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, GetParam().runs[i].text) << "run " << i;
        EXPECT_EQ(runs[i].bold, GetParam().runs[i].bold) << "run " << i;
    }
}

const QString S = QStringLiteral("\u3000");

// The sender field selects the layout: 1 to 4 have layouts of their own, while a name, an empty
// sender or "0" gives a chat line with the sender in brackets. The number is read past leading
// blanks, so "  1" is a dice line like "1". For 5, 99 and -1 the run list is empty because nothing
// may be added. Neighbouring lines of one weight are listed as a single run, as in the three bold
// lines of kind 3.
INSTANTIATE_TEST_SUITE_P(
    Window, MessageKinds,
    ::testing::Values(
        KindCase{u"太郎",
                 u"こんにちは",
                 {{QStringLiteral("\n[太郎] "), true}, {QStringLiteral("こんにちは"), false}}},
        KindCase{
            u"0", u"zero", {{QStringLiteral("\n[0] "), true}, {QStringLiteral("zero"), false}}},
        KindCase{u"", u"", {{QStringLiteral("\n[] "), true}}},
        KindCase{u"1",
                 u"3と5、合計8（太郎）",
                 {{QStringLiteral("\n<サイコロ>"), true},
                  {QStringLiteral("3と5、合計8（太郎）"), false}}},
        KindCase{u"  1",
                 u"4（太郎）",
                 {{QStringLiteral("\n<サイコロ>"), true}, {QStringLiteral("4（太郎）"), false}}},
        KindCase{u"2",
                 u"　夜が来た",
                 {{QStringLiteral("\n\u3000"), false},
                  {QStringLiteral("\n\u3000夜が来た"), true},
                  {QStringLiteral("\n\u3000"), false}}},
        KindCase{u"2",
                 u"",
                 // the empty bold line leaves the log ending with a break, so the last line brings
                 // its own
                 {{QStringLiteral("\n\u3000"), false},
                  {QStringLiteral("\n"), true},
                  {QStringLiteral("\u3000\n"), false}}},
        KindCase{u"3",
                 u"今夜は満月（太郎）",
                 {{QStringLiteral("\n\u3000\n<限定メッセージ>\n\u3000今夜は満月（太郎）"), true},
                  {QStringLiteral("\n\u3000"), false}}},
        KindCase{u"4",
                 u"ログアウト>>太郎",
                 {{QStringLiteral("\n\u3000"), false},
                  {QStringLiteral("\nログアウト>>太郎"), true},
                  {QStringLiteral("\n\u3000"), false}}},
        KindCase{u"5", u"dropped", {}}, KindCase{u"99", u"dropped", {}},
        KindCase{u"-1", u"dropped", {}}));

TEST(MainFormLog, MarkupInAMessageIsShownAsPlainText) {
    WindowFixture window;
    // The sample holds HTML tags, an entity and an RTF group. QTextEdit::append, for one, detects
    // rich text by itself and would swallow the tags and turn &amp; into a bare ampersand.
    window.PostAndWait("<b>x</b>", "<i>&amp;</i>{\\rtf1}");
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("[<b>x</b>] <i>&amp;</i>{\\rtf1}")));
}

TEST(MainFormLog, ASelectionSurvivesAMessageOfNoKindAndEndsWithAnyOther) {
    WindowFixture window;
    QTextCursor selection(window.Log()->document());
    selection.setPosition(0);
    // KeepAnchor leaves the anchor at 0 and moves the caret to 2, which selects the first two
    // characters of the date line.
    selection.setPosition(2, QTextCursor::KeepAnchor);
    window.Log()->setTextCursor(selection);

    // 7 has no layout, so nothing is written and the cursor must not be touched.
    window.PostAndWait("7", "no kind");
    EXPECT_TRUE(window.Log()->textCursor().hasSelection());
    EXPECT_EQ(window.Log()->textCursor().selectionStart(), 0);

    window.PostAndWait("taro", "hello");
    EXPECT_FALSE(window.Log()->textCursor().hasSelection());
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("\n[taro] hello")));
}

TEST(MainFormLog, ATextEndingWithALineBreakLeavesTheNextLineInItsPlace) {
    WindowFixture window;
    // CR LF has to show as one break, which leaves the log ending in an empty line. Without it the
    // second message would read "\n[b] two"; here the break moves from before "[b] " to before
    // "two".
    window.PostAndWait("a", "one\r\n");
    window.PostAndWait("b", "two");
    // The line goes where the break left off, and the chat text after it starts a line of its own.
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("\n[a] one\n[b] \ntwo")))
        << window.LogText().toStdString();
}

TEST(MainFormLog, InvalidCodePageBytesShowAsReplacementCharacters) {
    WindowFixture window;
    // 0x81 is the first byte of a two-byte CP932 character, and no second byte follows. The x
    // before it must survive, and the lone byte becomes one U+FFFD.
    window.PostAndWait("a", "x\x81");
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("[a] x\uFFFD")));
}

TEST(MainFormLog, AFullLogDropsTheRestOfAMessageAndKeepsServing) {
    WindowFixture window([](sonorite::MainFormOptions& options) { options.LogLengthLimit = 40; });
    const QTextEdit* log = window.Log();
    window.PostAndWait("a", "12345");
    const QString before = log->toPlainText();
    // With a date of ten characters, such as 令和8年12月15日, the start-up lines take 15 characters,
    // the first message 10 and "\n[b] " 5. That leaves 10 of the 40 for this text, so the prefix
    // goes in and the text is cut.
    window.PostAndWait("b", "this line is far too long for what is left of the log");
    // The bold prefix fitted; the text was cut at the limit.
    EXPECT_LE(log->document()->characterCount() - 1, 40);
    EXPECT_TRUE(log->toPlainText().startsWith(before + QStringLiteral("\n[b] ")));
    window.PostAndWait("2", "narration does not fit");
    // characterCount includes the paragraph separator that ends even an empty document, so one is
    // taken off before comparing with the limit.
    EXPECT_LE(log->document()->characterCount() - 1, 40);
}

TEST(MainFormLog, EachMessageBringsTheNewestLineIntoView) {
    WindowFixture window;
    QScrollBar* bar = window.Log()->verticalScrollBar();
    // The view's height depends on font and platform, so lines are added until the bar has a
    // range. The bound of 200 ends the loop if it never gets one, and the assertion below then
    // reports it.
    for (int i = 0; bar->maximum() == 0 && i < 200; ++i)
        window.PostAndWait("a", "line " + std::to_string(i));
    ASSERT_GT(bar->maximum(), 0) << "the log never grew taller than its view";
    // Scrolled back to read; kinds of one and of several lines each bring the end back.
    for (const char* from : {"taro", "1", "2", "3", "4"}) {
        // From the top, a value above 0 can come only from the new message.
        bar->setValue(0);
        window.PostAndWait(from, "newest");
        EXPECT_GT(bar->value(), 0) << from;
        // cursorRect is in viewport coordinates, so it compares directly with the viewport's
        // rectangle. The bar's value alone would also pass if the view had scrolled just part of
        // the way.
        const QRect caret = window.Log()->cursorRect();
        EXPECT_TRUE(window.Log()->viewport()->rect().contains(caret))
            << from << ": caret at " << caret.y();
    }
}

TEST(MainFormLog, MessagesFromManySendersAtOnceAreEachShownWhole) {
    WindowFixture window;
    constexpr int kSenders = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&window, s] {
            for (int i = 0; i < kEach; ++i) {
                // Kind 3 writes a block of several lines, so two messages mixed together would
                // break a block.
                window.Post("3", "s" + std::to_string(s) + "-" + std::to_string(i));
            }
        });
    }
    // The window lives on this thread, so the wait comes before the joins: a join would block the
    // thread that has to show the messages.
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == kSenders * kEach; }, 30000));
    for (auto& sender : senders)
        sender.join();
    const QString log = window.LogText();
    for (int s = 0; s < kSenders; ++s) {
        for (int i = 0; i < kEach; ++i) {
            // The break and space after the number belong to the search text. Without them "s1-2"
            // would also be found in "s1-20" to "s1-24" and the count would be wrong.
            const QString block =
                QStringLiteral("\n\u3000\n<限定メッセージ>\n\u3000s%1-%2\n\u3000").arg(s).arg(i);
            EXPECT_EQ(log.count(block), 1) << s << "-" << i;
        }
    }
}

} // namespace

namespace {

TEST(MainFormLog, AMessageForAnInactiveWindowAsksForAttentionAndADroppedOneDoesNot) {
    WindowFixture window;
    QWidget other;
    other.show();
    other.activateWindow();
    // activateWindow is just a request to the window system; setActiveWindow changes Qt's own
    // record, so the test does not depend on the request being granted.
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(WaitUntil([&] { return !window.Form().isActiveWindow(); }));
    int alerts = 0;
    QObject::connect(&window.Form(), &TMainForm::attentionRequested, [&] { ++alerts; });
    window.PostAndWait("9", "no kind");
    EXPECT_EQ(alerts, 0);
    window.PostAndWait("taro", "your turn");
    EXPECT_EQ(alerts, 1);

    QApplication::setActiveWindow(&window.Form());
    ASSERT_TRUE(WaitUntil([&] { return window.Form().isActiveWindow(); }));
    // The form is active again, so the line is shown without a further alert and the count stays
    // at 1.
    window.PostAndWait("taro", "again");
    EXPECT_EQ(alerts, 1);
}

} // namespace
