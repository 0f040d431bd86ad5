// The window and its files: set.ini at start-up and close, the appearance commands, saving the
// log, the name list and the small commands.

#include "settings/ProfileFile.h"
#include "tests/app/PeerSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/logfile/RtfReader.h"
#include "text/Cp932Codec.h"

#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace testing_support;

// Counts signals on the window's thread.
class CountingSlot : public QObject {
    Q_OBJECT
public:
    // The parent owns the object and deletes it; the counter is borrowed and must outlive the
    // connection.
    CountingSlot(int* count, QObject* parent) : QObject(parent), count_(count) {}
public slots:
    // A slot, because the test connects it by name with SIGNAL and SLOT.
    void count() { ++*count_; }

private:
    int* count_;
};

namespace {

// Binary mode keeps CR LF as stored, which the byte comparisons rely on. A file that cannot be
// opened gives an empty string.
std::string ReadBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// An existing file is replaced. The stream closes on return, so the bytes are in the file before
// the caller goes on.
void WriteBytes(const QString& path, const std::string& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes;
}

// Closes the window answering "No" to the logout question.
void CloseWithoutLogout(TMainForm& form) {
    // The answer is armed first, then the close is left to a zero timer so that it runs from the
    // event loop during the wait. A failed ASSERT ends this helper only; the calling test carries
    // on.
    AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
    QTimer::singleShot(0, &form, &QWidget::close);
    ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }));
}

// Reads the palette's text role, which is where the label's command colour shows. The form must
// contain a label of that name.
QColor LabelColor(TMainForm& form, const char* name) {
    return form.findChild<QLabel*>(name)->palette().color(QPalette::WindowText);
}

// A window whose program folder gets the given files before it starts.
struct PreparedWindow {
    // The folder member is built before this body runs, so the files can be written here and are
    // in place when StartIn is called with the path.
    explicit PreparedWindow(const std::vector<std::pair<QString, std::string>>& files) {
        for (const auto& [name, bytes] : files)
            WriteBytes(dir.path() + QLatin1Char('/') + name, bytes);
    }
    // The folder is removed with this object, so it has to outlive the window started in it. The
    // tests declare it before the window, which makes it the last to be destroyed.
    QTemporaryDir dir;
};

// A window started in the given program folder.
std::unique_ptr<WindowFixture> StartIn(const QString& appDir) {
    // The path is captured by value, so the callback does not depend on the caller's string.
    return std::make_unique<WindowFixture>(
        [appDir](sonorite::MainFormOptions& options) { options.AppDir = appDir; });
}

TEST(Settings, AFirstRunWritesTheDefaultsAtClose) {
    WindowFixture window;
    // Colour numbers keep red in the lowest byte: 0x00DDDDFC is red FC, green DD, blue DD. QColor
    // takes red first, so the two forms must not be mixed up.
    EXPECT_EQ(window.Form().BackColor(), 0x00DDDDFC);
    EXPECT_EQ(LabelColor(window.Form(), "Label7"), QColor(0x80, 0, 0x80));
    EXPECT_EQ(window.Form().LogFontSize(), 10);
    EXPECT_TRUE(window.Form().findChild<QAction*>("N21")->isChecked());
    CloseWithoutLogout(window.Form());

    // AppDir() already ends with a slash, unlike the path of a QTemporaryDir, which needs one
    // added.
    const QString path = window.AppDir() + QStringLiteral("set.ini");
    const sonorite::ProfileFile settings(path.toStdString());
    // The fallback "?" differs from each expected value, so a key that was not written fails the
    // check instead of passing by default.
    EXPECT_EQ(settings.ReadString("Font", "Size", "?"), "10");
    // A colour without a name is written as a hexadecimal number; the two below have names and are
    // written with them.
    EXPECT_EQ(settings.ReadString("Color", "Back", "?"), "0x00DDDDFC");
    EXPECT_EQ(settings.ReadString("Color", "Moji", "?"), "clBlack");
    EXPECT_EQ(settings.ReadString("Color", "Com", "?"), "clPurple");
    EXPECT_EQ(settings.ReadString("Text", "UseRT", "?"), "0");
    // Here the fallback itself is expected: no address was set, so the key must be absent from the
    // file.
    EXPECT_EQ(settings.ReadString("System", "IPURL", "missing"), "missing");
    // Sections in the order they were first written.
    const std::string bytes = ReadBytes(path);
    EXPECT_LT(bytes.find("[Font]"), bytes.find("[Color]"));
    EXPECT_LT(bytes.find("[Color]"), bytes.find("[Text]"));
}

// Section and key names are given in another letter case, and the numbers in different notations.
// $00FF0000 and 16711680 are the same value, blue, so both return as clBlue; 0x0C is read as 12
// and written as "12"; UseRT=2 counts as on and is written as "1".
TEST(Settings, ValuesAreReadInTheirFormsAndWrittenBackByName) {
    PreparedWindow prepared({{QStringLiteral("set.ini"),
                              "[color]\r\nback=clred\r\nMoji=$00FF0000\r\nCom=16711680\r\n"
                              "[Font]\r\nSize=0x0C\r\n[Text]\r\nUseRT=2\r\n"
                              "[System]\r\nIPURL=http://127.0.0.1:9/cgi-bin/ip/ip.cgi\r\n"}});
    auto window = StartIn(prepared.dir.path());
    TMainForm* form = &window->Form();
    EXPECT_EQ(form->BackColor(), 0x0000FF);
    // Label1 and Label9 show the command colour read from Com, here blue.
    EXPECT_EQ(LabelColor(*form, "Label1"), QColor(0, 0, 255));
    EXPECT_EQ(LabelColor(*form, "Label9"), QColor(0, 0, 255));
    EXPECT_EQ(form->LogFontSize(), 12);
    EXPECT_TRUE(form->State().UseRichTextLog);
    EXPECT_TRUE(form->findChild<QAction*>("N22")->isChecked());
    EXPECT_FALSE(form->findChild<QAction*>("N21")->isChecked());
    EXPECT_EQ(form->State().IpCheckUrl, QStringLiteral("http://127.0.0.1:9/cgi-bin/ip/ip.cgi"));
    CloseWithoutLogout(*form);
    const sonorite::ProfileFile settings(
        (prepared.dir.path() + QStringLiteral("/set.ini")).toStdString());
    EXPECT_EQ(settings.ReadString("Color", "Back", "?"), "clRed");
    EXPECT_EQ(settings.ReadString("Color", "Moji", "?"), "clBlue");
    EXPECT_EQ(settings.ReadString("Color", "Com", "?"), "clBlue");
    EXPECT_EQ(settings.ReadString("Font", "Size", "?"), "12");
    EXPECT_EQ(settings.ReadString("Text", "UseRT", "?"), "1");
    EXPECT_EQ(settings.ReadString("System", "IPURL", "?"), "http://127.0.0.1:9/cgi-bin/ip/ip.cgi");
}

// The file has its bad value in the middle on purpose. Back comes before it and takes effect; Com
// and UseRT come after it and, although valid, are not applied.
TEST(Settings, AFaultyColourStopsReadingAndLeavesTheLaterValuesAtTheirDesign) {
    PreparedWindow prepared(
        {{QStringLiteral("set.ini"),
          "[Color]\r\nBack=clWhite\r\nMoji=xyz\r\nCom=clRed\r\n[Text]\r\nUseRT=1\r\n"}});
    QString shown;
    // Armed before the window is made, since the complaint appears while it is starting up.
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    auto window = StartIn(prepared.dir.path());
    TMainForm* form = &window->Form();
    EXPECT_EQ(shown, QStringLiteral("'xyz' は整数ではありません."));
    EXPECT_EQ(form->BackColor(), 0xFFFFFF);                        // read before the fault
    EXPECT_EQ(LabelColor(*form, "Label7"), QColor(0x80, 0, 0x80)); // still the design's purple
    EXPECT_FALSE(form->State().UseRichTextLog);
    // Neither format is marked, as reading ended before the log format was reached.
    EXPECT_FALSE(form->findChild<QAction*>("N21")->isChecked());
    EXPECT_FALSE(form->findChild<QAction*>("N22")->isChecked());
    EXPECT_TRUE(form->State().IpCheckUrl.isEmpty());
    // The window still runs and receives.
    EXPECT_TRUE(form->isVisible());
}

TEST(Settings, FontSizeCommandsChangeTheWholeLogAndAreWrittenAtClose) {
    WindowFixture window;
    window.PostAndWait("taro", "hello");
    // Each N4 adds one point: 10 becomes 13 after three.
    for (int i = 0; i < 3; ++i)
        window.Form().findChild<QAction*>("N4")->trigger();
    EXPECT_EQ(window.Form().LogFontSize(), 13);
    QTextCursor first(window.Log()->document());
    // charFormat() describes the character before the cursor, so one step forward makes it report
    // the first character of the log.
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(first.charFormat().fontPointSize(), 13);
    // Checks that a message arriving after the change also gets the new size, not just the text
    // already there.
    window.PostAndWait("taro", "after");
    QTextCursor last(window.Log()->document());
    last.movePosition(QTextCursor::End);
    EXPECT_EQ(last.charFormat().fontPointSize(), 13);

    // N5 returns to 10 in one go, not by one point. The N4 after it makes 11, a value that differs
    // from the default, so the file check below proves that the current size was written.
    window.Form().findChild<QAction*>("N5")->trigger();
    EXPECT_EQ(window.Form().LogFontSize(), 10);
    window.Form().findChild<QAction*>("N4")->trigger();
    CloseWithoutLogout(window.Form());
    const sonorite::ProfileFile settings(
        (window.AppDir() + QStringLiteral("set.ini")).toStdString());
    EXPECT_EQ(settings.ReadString("Font", "Size", "?"), "11");
}

// The commands that open a dialog, and whether they hold the log while it is open: two messages
// arriving meanwhile are shown after the dialog closes (in arrival order) or at once.
struct HoldCase {
    const char* name;
    const char* action;
    bool holds;
    // Ends the dialog in the way its kind needs: a button click for a message box, reject() for a
    // colour dialog.
    std::function<void(QWidget*)> close;
};

class LogHold : public ::testing::TestWithParam<HoldCase> {};

// The messages are posted from inside the open dialog, and the counts are noted there before it is
// closed. After trigger() returns, both messages must be visible in order whether or not they were
// held.
TEST_P(LogHold, DecidesWhenMessagesArrivingDuringTheDialogAreShown) {
    WindowFixture window;
    // Counts arrivals rather than displays, so the waits below work for held messages too, which
    // do not raise shownCount.
    int received = 0;
    // Queued after the window's own handling of the same message.
    QObject::connect(window.Network(), SIGNAL(messageReceived(QByteArray, QByteArray)),
                     new CountingSlot(&received, &window.Form()), SLOT(count()));
    // Starts at -1 so that a dialog that did not open cannot be mistaken for one during which
    // nothing was shown.
    int shownWhileOpen = -1;
    bool heldWhileOpen = false;
    // This runs while the dialog is open and the trigger() call below has not yet returned.
    const ModalSeen seen = OnNextModal([&](QWidget* modal) {
        // The second is posted once the first has reached the window: a server answers before
        // it hands a message on, so two posts in a row may reach the window either way round.
        window.Post("a", "first");
        EXPECT_TRUE(WaitUntil([&] { return received == 1; }));
        window.Post("b", "second");
        EXPECT_TRUE(WaitUntil([&] { return received == 2; }));
        // Both values must be read before the dialog is closed, because closing releases the held
        // messages.
        shownWhileOpen = window.shownCount;
        heldWhileOpen = window.Form().State().Log.IsHeld();
        GetParam().close(modal);
    });
    window.Form().findChild<QAction*>(GetParam().action)->trigger();
    // Fails if no dialog came up; the values noted inside it would then mean nothing.
    ASSERT_TRUE(*seen);
    EXPECT_EQ(heldWhileOpen, GetParam().holds);
    EXPECT_EQ(shownWhileOpen, GetParam().holds ? 0 : 2);
    EXPECT_EQ(window.shownCount, 2);
    EXPECT_FALSE(window.Form().State().Log.IsHeld());
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("\n[a] first\n[b] second")))
        << window.LogText().toStdString();
}

// The widget must be a QDialog, which the colour dialogs are. Rejecting leaves the colours as they
// were.
void RejectDialog(QWidget* modal) {
    qobject_cast<QDialog*>(modal)->reject();
}

// The first row is a message box with an OK button, the other three are colour dialogs that get
// cancelled. The lambda at the end turns the name field into the test's name, so the names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Commands, LogHold,
                         ::testing::Values(HoldCase{"SaveLog", "N3", true,
                                                    [](QWidget* box) {
                                                        ClickButton(box, QStringLiteral("OK"));
                                                    }},
                                           HoldCase{"TextColour", "N12", true, RejectDialog},
                                           HoldCase{"BackColour", "N10", false, RejectDialog},
                                           HoldCase{"CommandColour", "N13", false, RejectDialog}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, TheTextColourDialogOpensOnTheTextColourAndColoursTheWholeLog) {
    WindowFixture window;
    window.PostAndWait("hanako", "before");
    QColor preset;
    const ModalSeen seen = OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Read before the new colour is set, as it is the colour the dialog opened on that is
        // being checked.
        preset = dialog->currentColor();
        dialog->setCurrentColor(QColor(0, 128, 0));
        dialog->accept();
    });
    window.Form().findChild<QAction*>("N12")->trigger();
    ASSERT_TRUE(*seen);
    // No text colour has been chosen yet, so the dialog starts from the application's own text
    // colour.
    EXPECT_EQ(preset, QApplication::palette().color(QPalette::WindowText));
    // Green sits in the middle byte, so QColor(0, 128, 0) becomes 0x008000.
    EXPECT_EQ(window.Form().TextColor(), 0x008000);
    QTextCursor first(window.Log()->document());
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(first.charFormat().foreground().color(), QColor(0, 128, 0));
    QTextCursor last(window.Log()->document());
    last.movePosition(QTextCursor::End);
    EXPECT_EQ(last.charFormat().foreground().color(), QColor(0, 128, 0));
}

namespace {

// Whether any pixel of the widget as drawn has exactly this colour.
bool DrawsInColour(QWidget* widget, QColor colour) {
    // The widget is drawn into an image, which shows the colour really used, including the look of
    // a disabled label, where the palette alone would not tell. One exact pixel is enough, so
    // blended edges of the letters do no harm. The comparison ignores transparency.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// A command that cannot be used must not look usable: the command colour is for enabled ones.
TEST(Settings, CommandsAreGreyedWhileTheyCannotBeUsedWhateverTheCommandColour) {
    WindowFixture window;
    window.Form().SetCommandColor(0x0000FF); // red
    for (const char* name : {"Label5", "Label9"}) {
        // Proves first that the labels do draw in red; without this, finding no red in the busy
        // state would say nothing.
        EXPECT_TRUE(DrawsInColour(window.Form().findChild<QLabel*>(name), Qt::red)) << name;
    }
    // Busy is the state in which these commands cannot be used; leaving it must bring the command
    // colour back.
    window.Form().EnterBusyState();
    for (const char* name : {"Label5", "Label9"}) {
        EXPECT_FALSE(DrawsInColour(window.Form().findChild<QLabel*>(name), Qt::red)) << name;
    }
    window.Form().LeaveBusyState();
    EXPECT_TRUE(DrawsInColour(window.Form().findChild<QLabel*>("Label5"), Qt::red));
}

// Colours, size and format are all moved away from their defaults first, so that N15 has something
// to restore and something it must leave alone.
TEST(Settings, RestoringTheDefaultColoursKeepsSizeAndFormat) {
    WindowFixture window;
    window.Form().SetBackColor(0xFFFFFF);
    window.Form().SetCommandColor(0x0000FF);
    window.Form().findChild<QAction*>("N4")->trigger();
    window.Form().findChild<QAction*>("N22")->trigger();
    window.Form().findChild<QAction*>("N15")->trigger();
    EXPECT_EQ(window.Form().BackColor(), 0x00DDDDFC);
    EXPECT_EQ(window.Form().TextColor(), 0);
    // Purple has equal red and blue, so this number reads the same in either byte order.
    EXPECT_EQ(window.Form().CommandColor(), 0x800080);
    // One step above the default 10, kept although the colours went back.
    EXPECT_EQ(window.Form().LogFontSize(), 11);
    EXPECT_TRUE(window.Form().State().UseRichTextLog);
}

TEST(Settings, AWriteThatFailsAtCloseIsReportedAndTheWindowStillCloses) {
    WindowFixture window;
    // A directory where the file should be: nothing can replace it.
    ASSERT_TRUE(QDir(window.AppDir()).mkdir(QStringLiteral("set.ini")));
    QString shown;
    // Two boxes follow each other. The answer for the second is armed inside the handler of the
    // first, so that it is in place when the failed write is reported and cannot be spent on the
    // logout question.
    OnNextModal([&](QWidget* question) {
        ClickButton(question, QStringLiteral("いいえ(&N)"));
        AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    });
    QTimer::singleShot(0, &window.Form(), &QWidget::close);
    ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    // The message names the full path of the file.
    EXPECT_EQ(shown, window.AppDir() + QStringLiteral("set.ini に書き込めません."));
}

// ---------------------------------------------------------------------------------------------

QString OnlyFile(const QString& dir, const QString& pattern) {
    // The folder must end with a slash, because the file name is simply appended. On a wrong count
    // the names found are printed; with no file the result is an empty string and the test
    // continues.
    const QStringList files = QDir(dir).entryList({pattern}, QDir::Files);
    EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
    return files.isEmpty() ? QString() : dir + files.first();
}

// The saved text of each kind of message, written out byte by byte: code page 932, lines
// separated by CR LF, no formatting, no line ending added at the end.
struct TxtCase {
    const char* name;
    // Sender and text as raw bytes. The sender field also selects the kind of message: "1" to "4"
    // are special, a name makes a chat line.
    std::vector<std::pair<std::string, std::string>> posts;
    std::string tail; // what the posts add after the start-up lines
};

class SavedText : public ::testing::TestWithParam<TxtCase> {};

TEST_P(SavedText, HoldsExactlyTheseBytes) {
    WindowFixture window;
    // Each post is waited for before the next, which fixes the order of the messages in the log.
    for (const auto& [from, text] : GetParam().posts)
        window.PostAndWait(from, text);
    QString confirmation;
    const ModalSeen seen = AnswerNextMessageBox(QStringLiteral("OK"), &confirmation);
    window.Form().findChild<QAction*>("N3")->trigger();
    ASSERT_TRUE(*seen);
    EXPECT_EQ(confirmation, QStringLiteral("ログを保存しました"));
    const QString path = OnlyFile(window.AppDir(), QStringLiteral("*.TXT"));
    // The name is eight digits with the extension in capitals; which digits is left open.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{8}\\.TXT$")).match(path).hasMatch())
        << path.toStdString();
    // The start-up lines: the date (checked on its own elsewhere) and the product name.
    const QString dateLine = window.LogText().section(QLatin1Char('\n'), 0, 0);
    // A QString holds UTF-16 units, so they can be viewed as char16_t; the length is passed along,
    // so no terminator is needed.
    const std::u16string date(reinterpret_cast<const char16_t*>(dateLine.utf16()), dateLine.size());
    // The literal is split before the "e" because a \x escape takes in every hexadecimal digit
    // that follows; joined, \x83e would be read as one number. The split literals in the table
    // below have the same reason.
    const std::string header = sonorite::EncodeCp932(date) + "\r\n\x83\\\x83m\x83\x8A\x83"
                                                             "e";
    // The whole file is compared, so an extra line ending at the end would fail.
    EXPECT_EQ(ReadBytes(path), header + GetParam().tail);
}

// In the Chat row the bytes after \x83 and \x95 are backslashes, followed by a lone backslash and
// braces; plain text must keep them unchanged. "  1" with leading spaces gets the same label as
// "1". Sender "5" adds nothing, hence the empty tail. In the last row the break that ends "one"
// does not produce an empty line at once but comes out after the next name.
INSTANTIATE_TEST_SUITE_P(
    SavingTheLog, SavedText,
    ::testing::Values(
        TxtCase{"Chat",
                {{"\x91\xBE\x98Y", "\x83\\\x95\\\\{}"}},
                "\r\n[\x91\xBE\x98Y] \x83\\\x95\\\\{}"},
        TxtCase{"OneDie",
                {{"1", "4\x81i\x91\xBE\x98Y\x81j"}},
                "\r\n<\x83T\x83"
                "C\x83R\x83\x8D>4\x81i\x91\xBE\x98Y\x81j"},
        TxtCase{"TwoDice",
                {{"  1", "3\x82\xC6"
                         "5\x81"
                         "A\x8D\x87\x8Cv8\x81i\x91\xBE\x98Y\x81j"}},
                "\r\n<\x83T\x83"
                "C\x83R\x83\x8D>3\x82\xC6"
                "5\x81"
                "A\x8D\x87\x8Cv8\x81i\x91\xBE"
                "\x98Y\x81j"},
        TxtCase{"Narration", {{"2", "\x81@\x96\xE9"}}, "\r\n\x81@\r\n\x81@\x96\xE9\r\n\x81@"},
        // The empty bold line leaves the log ending with a break.
        TxtCase{"EmptyNarration", {{"2", ""}}, "\r\n\x81@\r\n\x81@\r\n"},
        TxtCase{"Limited",
                {{"3", "\x96\x9E\x8C\x8E\x81i\x91\xBE\x98Y\x81j"}},
                "\r\n\x81@\r\n<\x8C\xC0\x92\xE8\x83\x81\x83"
                "b\x83Z\x81[\x83W>\r\n\x81@\x96\x9E"
                "\x8C\x8E\x81i\x91\xBE\x98Y\x81j\r\n\x81@"},
        TxtCase{"Logout",
                {{"4", "\x83\x8D\x83O\x83"
                       "A\x83"
                       "E\x83g>>\x91\xBE\x98Y"}},
                "\r\n\x81@\r\n\x83\x8D\x83O\x83"
                "A\x83"
                "E\x83g>>\x91\xBE\x98Y\r\n\x81@"},
        TxtCase{"NoKind", {{"5", "x"}}, ""},
        TxtCase{"TextEndingWithABreak",
                {{"a", "one\r\n"}, {"b", "two"}},
                "\r\n[a] one\r\n[b] \r\ntwo"}),
    [](const auto& info) { return std::string(info.param.name); });

// The log's runs as the window shows them: text in code page 932 with '\n' for each paragraph
// mark (which belongs to the run before it), bold, colour and size (the log's size where a
// fragment has none of its own).
std::vector<sonorite::test::ReadRun> ShownRuns(const QTextDocument& document, int logSize) {
    std::vector<sonorite::test::ReadRun> runs;
    // Joins neighbouring pieces of equal format and drops empty ones, so the result does not
    // depend on how Qt happens to split the text into fragments and can be compared run by run
    // with the file.
    const auto add = [&runs](sonorite::test::ReadRun run) {
        if (!runs.empty() && runs.back().SameFormat(run)) {
            runs.back().text += run.text;
        } else if (!run.text.empty()) {
            runs.push_back(std::move(run));
        }
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QColor colour = format.foreground().color();
            const QString text = fragment.text();
            // Packs the colour with red lowest: QColor(0, 128, 0) gives 128 << 8, which is
            // 0x008000.
            add({sonorite::EncodeCp932(
                     std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size())),
                 sonorite::TColor(colour.red() | colour.green() << 8 | colour.blue() << 16),
                 format.hasProperty(QTextFormat::FontPointSize)
                     ? static_cast<int>(format.fontPointSize())
                     : logSize,
                 format.fontWeight() >= QFont::Bold});
        }
        // The last paragraph has no mark after it. The mark goes to the latest run even when the
        // paragraph is empty, and equal formats on both sides of it then merge into one run.
        // Before the first run there is nothing to attach it to, so it is left out.
        if (block.next().isValid() && !runs.empty()) {
            runs.back().text += '\n';
        }
    }
    return runs;
}

// The expected runs are taken from the window's document and the actual ones from parsing the
// saved file, so the two are compared by meaning and not by the exact RTF wording.
TEST(SavingTheLog, RichTextHoldsTheLogRunByRunWithMarkupEscaped) {
    WindowFixture window;
    // Switches saving to rich text; without it N3 would write a .TXT file.
    window.Form().findChild<QAction*>("N22")->trigger();
    // Braces and backslashes are RTF's own markup characters. If they were not escaped, the reader
    // would take them as commands and the text would be lost.
    window.PostAndWait("\x91\xBE\x98Y", "{\\par}\\b");
    window.PostAndWait("2", "\x81@\x96\xE9");
    // Colour and size changed for the whole log, then one more message in them.
    window.Form().FormatWholeLog(QColor(0, 128, 0), 14);
    // Arrives after the reformatting, so it shows whether new text continues in the new colour and
    // size.
    window.PostAndWait("1", "4\x81i\x91\xBE\x98Y\x81j");
    const ModalSeen seen = AnswerNextMessageBox(QStringLiteral("OK"));
    window.Form().findChild<QAction*>("N3")->trigger();
    ASSERT_TRUE(*seen);
    const std::string rtf = ReadBytes(OnlyFile(window.AppDir(), QStringLiteral("*.RTF")));
    std::string error;
    const auto read = sonorite::test::ReadRtf(rtf, error);
    ASSERT_TRUE(read) << error << "\n" << rtf;
    EXPECT_EQ(read->codePage, 932);
    const auto shown = ShownRuns(*window.Log()->document(), window.Form().LogFontSize());
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(read->runs.size(), shown.size()) << rtf;
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(read->runs[i].text, shown[i].text) << "run " << i;
        EXPECT_EQ(read->runs[i].bold, shown[i].bold) << "run " << i;
        EXPECT_EQ(read->runs[i].color, shown[i].color) << "run " << i;
        EXPECT_EQ(read->runs[i].pointSize, shown[i].pointSize) << "run " << i;
    }
    // What that comes to, in part: the markup kept as text in a plain green 14-point run, after
    // the bold name.
    const auto markup = std::find_if(read->runs.begin(), read->runs.end(), [](const auto& run) {
        // rfind with position 0 tests for a prefix. The run may be longer than the markup, since a
        // paragraph mark is counted to the run before it.
        return run.text.rfind("{\\par}\\b", 0) == 0;
    });
    ASSERT_NE(markup, read->runs.end()) << rtf;
    EXPECT_FALSE(markup->bold);
    EXPECT_EQ(markup->color, std::optional<sonorite::TColor>(0x008000));
    EXPECT_EQ(markup->pointSize, 14);
    // Ensures there is a run before the markup, as std::prev on the first one would be invalid.
    ASSERT_NE(markup, read->runs.begin());
    EXPECT_TRUE(std::prev(markup)->bold);
    EXPECT_TRUE(std::prev(markup)->text.ends_with("[\x91\xBE\x98Y] "));
}

TEST(SavingTheLog, AFolderThatCannotTakeTheFileIsReportedAndTheLogIsReleased) {
    // The process id keeps the name apart from other runs going on at the same time. The folder is
    // not created, so saving into it must fail.
    const QString missing =
        QDir::tempPath() + QStringLiteral("/sonorite-no-such-dir-%1/").arg(::getpid());
    auto window = StartIn(missing);
    TMainForm* form = &window->Form();
    QString error;
    AnswerNextMessageBox(QStringLiteral("OK"), &error);
    form->findChild<QAction*>("N3")->trigger();
    // Start and end of the message are checked; the date in the file name between them is left
    // open.
    EXPECT_TRUE(error.startsWith(QStringLiteral("ファイル ") + missing)) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(".TXT を作成できません.")));
    // Saving holds the log while its box is open, so the failing path must release it too, or
    // later messages would stay hidden.
    EXPECT_FALSE(form->State().Log.IsHeld());
}

// ---------------------------------------------------------------------------------------------

QStringList Items(QComboBox* box) {
    // Lists the entries in order and keeps empty ones, which the blank line in the name file
    // needs.
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

TEST(NameList, IsReadAtStartAndReloadedFromTheMenuKeepingTheTypedName) {
    // The blank line in the middle must become an empty entry, while the line ending after B must
    // not add one.
    PreparedWindow prepared({{QStringLiteral("name.txt"), "A\r\n\r\nB\r\n"}});
    auto window = StartIn(prepared.dir.path());
    TMainForm* form = &window->Form();
    auto* names = form->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    EXPECT_EQ(Items(names), (QStringList{QStringLiteral("A"), QString(), QStringLiteral("B")}));

    // The file is replaced under the running window, this time with bytes in code page 932, a bare
    // line feed and no line ending after the last name.
    WriteBytes(prepared.dir.path() + QStringLiteral("/name.txt"), "\x91\xBE\x98\x59\nC");
    // Clearing an editable combo box empties its edit field as well, so the typed name survives a
    // reload only if the reload takes care of it.
    names->setEditText(QStringLiteral("typed"));
    QString shown;
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    form->findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(shown, QStringLiteral("名前ファイルを読み込みました"));
    EXPECT_EQ(Items(names), (QStringList{QStringLiteral("太郎"), QStringLiteral("C")}));
    EXPECT_EQ(names->currentText(), QStringLiteral("typed"));
    EXPECT_TRUE(names->isEnabled());
}

TEST(NameList, AMissingOrUnreadableFileIsReportedAndTheListStays) {
    WindowFixture window;
    // Gives the list an entry that a failed reload could wrongly remove.
    window.Name()->addItem(QStringLiteral("kept"));
    QString shown;
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    window.Form().findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(shown, QStringLiteral("名前ファイルがありません"));

    // A directory of that name exists but cannot be opened as a file, which leads to the second
    // message instead of the "no such file" one.
    ASSERT_TRUE(QDir(window.AppDir()).mkdir(QStringLiteral("name.txt")));
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    window.Form().findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(shown, QStringLiteral("ファイル ") + window.AppDir() +
                         QStringLiteral("name.txt は開けません."));
    EXPECT_EQ(Items(window.Name()), QStringList{QStringLiteral("kept")});
    // The controls must be usable again after a failure, not just after a successful reload.
    EXPECT_TRUE(window.Name()->isEnabled());
    EXPECT_TRUE(window.Input()->isEnabled());
}

TEST(SmallCommands, CopyPutsTheSelectionOnTheClipboard) {
    WindowFixture window;
    window.PostAndWait("taro", "copy me");
    QTextCursor selection(window.Log()->document());
    selection.movePosition(QTextCursor::End);
    // Seven steps back from the end with the anchor kept select exactly "copy me".
    selection.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 7);
    // The cursor made above is independent of the widget; the selection counts for the copy
    // command only once it is set there.
    window.Log()->setTextCursor(selection);
    window.Form().findChild<QAction*>("Copy1")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));
}

// Stands in for the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses in the order they were opened, so a test can check both the number and the values.
    QList<QUrl> opened;
public slots:
    // Has to be a slot taking a QUrl, because QDesktopServices calls the handler by its name.
    void open(const QUrl& url) { opened << url; }
};

TEST(SmallCommands, TheIpCheckPageGoesToTheDesktopAndAnEmptyAddressDoesNothing) {
    WindowFixture window;
    UrlCatcher catcher;
    // Handlers apply to the whole process, so this one must be removed again before the catcher is
    // destroyed.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    window.Form().State().IpCheckUrl = QString();
    window.Form().findChild<QAction*>("IP1")->trigger();
    EXPECT_TRUE(catcher.opened.isEmpty());
    window.Form().State().IpCheckUrl = QStringLiteral("http://127.0.0.1:9/cgi-bin/ip/ip.cgi");
    window.Form().findChild<QAction*>("IP1")->trigger();
    // Removed before the ASSERT below, which may leave the test early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("http://127.0.0.1:9/cgi-bin/ip/ip.cgi")));
    // No message box may be left open by either call.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// An IPURL that is no web page (another scheme, a path, no host) is never handed to the desktop:
// the program says so, naming the value, and opens the default page instead.
struct IpUrlCase {
    const char* name;
    const char* value;
    const char* opened; // empty: the default page, after the message
};

class IpCheckPage : public ::testing::TestWithParam<IpUrlCase> {};

// An accepted address must be opened without a box. A refused one must give a box and then still
// open one page, the default. Both paths therefore end with exactly one address in the catcher.
TEST_P(IpCheckPage, OpensOnlyWebPages) {
    WindowFixture window;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    // Both schemes are caught, because the default page is https while several rows use http.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    window.Form().State().IpCheckUrl = QString::fromUtf8(GetParam().value);
    QString message;
    // Armed for each row, although accepted addresses bring up no box; whether it was used is what
    // tells the two outcomes apart.
    const ModalSeen told = AnswerNextMessageBox(QStringLiteral("OK"), &message);
    window.Form().findChild<QAction*>("IP1")->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // After an accepted address the answer is still waiting and could otherwise take the box of a
    // later test.
    DropWaitingAnswerers();
    const bool refused = std::string(GetParam().opened).empty();
    // Fails both when a refusal is silent and when a good address causes a message.
    EXPECT_EQ(*told, refused);
    if (refused) {
        EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().value))) << message.toStdString();
    }
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0],
              QUrl(refused ? QStringLiteral("https://www.cman.jp/network/support/go_access.cgi")
                           : QString::fromUtf8(GetParam().opened)));
}

INSTANTIATE_TEST_SUITE_P(
    Values, IpCheckPage,
    ::testing::Values(IpUrlCase{"Http", "http://127.0.0.1:9/cgi-bin/ip/ip.cgi",
                                "http://127.0.0.1:9/cgi-bin/ip/ip.cgi"},
                      IpUrlCase{"Https", "https://example.org/ip", "https://example.org/ip"},
                      IpUrlCase{"HostWithoutScheme", "example.org/cgi-bin/ip/ip.cgi",
                                "http://example.org/cgi-bin/ip/ip.cgi"},
                      IpUrlCase{"File", "file:///etc/passwd", ""},
                      IpUrlCase{"JavaScript", "javascript:alert(1)", ""},
                      IpUrlCase{"BarePath", "/usr/bin/xterm", ""},
                      IpUrlCase{"OtherProgramsScheme", "mailto:someone@example.org", ""},
                      IpUrlCase{"HttpWithoutHost", "http:/etc/passwd", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmallCommands, TheVersionBoxNamesTheProductAndVersion) {
    WindowFixture window;
    QString text;
    QString caption;
    // Handled directly rather than with AnswerNextMessageBox because the title is wanted too. Text
    // and title are read before the click, while the box is still there.
    OnNextModal([&](QWidget* box) {
        text = MessageBoxText(box);
        caption = box->windowTitle();
        ClickButton(box, QStringLiteral("OK"));
    });
    window.Form().findChild<QAction*>("About1")->trigger();
    EXPECT_EQ(caption, QStringLiteral("バージョン情報"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("ソノリテ Ver.1.10\n\n"))) << text.toStdString();
    // Requires some text after the heading without fixing its wording.
    EXPECT_GT(text.size(), QStringLiteral("ソノリテ Ver.1.10\n\n").size());
}

} // namespace

#include "MainFormEnvironmentTest.moc"
