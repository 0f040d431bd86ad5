// The window and its files: set.ini at start-up and close, the appearance commands, saving the
// log, the name list and the small commands.

#include "tests/app/PeerSupport.h"
#include "tests/app/WindowTestSupport.h"

#include "environment/ProfileFile.h"
#include "text/Cp932Codec.h"

#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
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

void WriteBytes(const QString& path, const std::string& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes;
}

// Closes the window answering "No" to the logout question.
void CloseWithoutLogout(TMainForm& form) {
    AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
    QTimer::singleShot(0, &form, &QWidget::close);
    ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }));
}

QColor LabelColor(TMainForm& form, const char* name) {
    return form.findChild<QLabel*>(name)->palette().color(QPalette::WindowText);
}

// A window whose program folder gets the given files before it starts.
struct PreparedWindow {
    explicit PreparedWindow(const std::vector<std::pair<QString, std::string>>& files) {
        for (const auto& [name, bytes] : files)
            WriteBytes(dir.path() + QLatin1Char('/') + name, bytes);
    }
    QTemporaryDir dir;
};

// A window started in the given program folder.
std::unique_ptr<WindowFixture> StartIn(const QString& appDir) {
    return std::make_unique<WindowFixture>(
        [appDir](MainFormOptions& options) { options.AppDir = appDir; });
}

TEST(Settings, AFirstRunWritesTheDefaultsAtClose) {
    WindowFixture window;
    EXPECT_EQ(window.Form().BackColor(), 0x00DDDDFC);
    EXPECT_EQ(LabelColor(window.Form(), "Label7"), QColor(0x80, 0, 0x80));
    EXPECT_EQ(window.Form().LogFontSize(), 10);
    EXPECT_TRUE(window.Form().findChild<QAction*>("N21")->isChecked());
    CloseWithoutLogout(window.Form());

    const QString path = window.AppDir() + QStringLiteral("set.ini");
    const sonorite::ProfileFile settings(path.toStdString());
    EXPECT_EQ(settings.ReadString("Font", "Size", "?"), "10");
    EXPECT_EQ(settings.ReadString("Color", "Back", "?"), "0x00DDDDFC");
    EXPECT_EQ(settings.ReadString("Color", "Moji", "?"), "clBlack");
    EXPECT_EQ(settings.ReadString("Color", "Com", "?"), "clPurple");
    EXPECT_EQ(settings.ReadString("Text", "UseRT", "?"), "0");
    EXPECT_EQ(settings.ReadString("System", "IPURL", "missing"), "missing");
    // Sections in the order they were first written.
    const std::string bytes = ReadBytes(path);
    EXPECT_LT(bytes.find("[Font]"), bytes.find("[Color]"));
    EXPECT_LT(bytes.find("[Color]"), bytes.find("[Text]"));
}

TEST(Settings, ValuesAreReadInTheirFormsAndWrittenBackByName) {
    PreparedWindow prepared({{QStringLiteral("set.ini"),
                              "[color]\r\nback=clred\r\nMoji=$00FF0000\r\nCom=16711680\r\n"
                              "[Font]\r\nSize=0x0C\r\n[Text]\r\nUseRT=2\r\n"
                              "[System]\r\nIPURL=http://127.0.0.1:9/cgi-bin/ip/ip.cgi\r\n"}});
    auto window = StartIn(prepared.dir.path());
    TMainForm* form = &window->Form();
    EXPECT_EQ(form->BackColor(), 0x0000FF);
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

TEST(Settings, AFaultyColourStopsReadingAndLeavesTheLaterValuesAtTheirDesign) {
    PreparedWindow prepared(
        {{QStringLiteral("set.ini"),
          "[Color]\r\nBack=clWhite\r\nMoji=xyz\r\nCom=clRed\r\n[Text]\r\nUseRT=1\r\n"}});
    QString shown;
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    auto window = StartIn(prepared.dir.path());
    TMainForm* form = &window->Form();
    EXPECT_EQ(shown, QStringLiteral("'xyz' は整数ではありません."));
    EXPECT_EQ(form->BackColor(), 0xFFFFFF);                        // read before the fault
    EXPECT_EQ(LabelColor(*form, "Label7"), QColor(0x80, 0, 0x80)); // still the design's purple
    EXPECT_FALSE(form->State().UseRichTextLog);
    EXPECT_FALSE(form->findChild<QAction*>("N21")->isChecked());
    EXPECT_FALSE(form->findChild<QAction*>("N22")->isChecked());
    EXPECT_TRUE(form->State().IpCheckUrl.isEmpty());
    // The window still runs and receives.
    EXPECT_TRUE(form->isVisible());
}

TEST(Settings, FontSizeCommandsChangeTheWholeLogAndAreWrittenAtClose) {
    WindowFixture window;
    window.PostAndWait("taro", "hello");
    for (int i = 0; i < 3; ++i)
        window.Form().findChild<QAction*>("N4")->trigger();
    EXPECT_EQ(window.Form().LogFontSize(), 13);
    QTextCursor first(window.Log()->document());
    first.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(first.charFormat().fontPointSize(), 13);
    window.PostAndWait("taro", "after");
    QTextCursor last(window.Log()->document());
    last.movePosition(QTextCursor::End);
    EXPECT_EQ(last.charFormat().fontPointSize(), 13);

    window.Form().findChild<QAction*>("N5")->trigger();
    EXPECT_EQ(window.Form().LogFontSize(), 10);
    window.Form().findChild<QAction*>("N4")->trigger();
    CloseWithoutLogout(window.Form());
    const sonorite::ProfileFile settings(
        (window.AppDir() + QStringLiteral("set.ini")).toStdString());
    EXPECT_EQ(settings.ReadString("Font", "Size", "?"), "11");
}

TEST(Settings, AMessageArrivingWhileTheTextColourDialogIsOpenAppearsAfterItCloses) {
    WindowFixture window;
    QColor preset;
    int shownWhileOpen = -1;
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        preset = dialog->currentColor();
        std::thread sender([&] { window.Post("hanako", "during"); });
        sender.join();
        QTest::qWait(200);
        shownWhileOpen = window.shownCount;
        dialog->setCurrentColor(QColor(0, 128, 0));
        dialog->accept();
    });
    window.Form().findChild<QAction*>("N12")->trigger();
    EXPECT_EQ(shownWhileOpen, 0);
    EXPECT_EQ(window.shownCount, 1);
    EXPECT_EQ(preset, QApplication::palette().color(QPalette::WindowText));
    EXPECT_EQ(window.Form().TextColor(), 0x008000);
    QTextCursor last(window.Log()->document());
    last.movePosition(QTextCursor::End);
    EXPECT_EQ(last.charFormat().foreground().color(), QColor(0, 128, 0));
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("[hanako] during")));
}

namespace {

// Whether any pixel of the widget as drawn has exactly this colour.
bool DrawsInColour(QWidget* widget, QColor colour) {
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
        EXPECT_TRUE(DrawsInColour(window.Form().findChild<QLabel*>(name), Qt::red)) << name;
    }
    window.Form().EnterBusyState();
    for (const char* name : {"Label5", "Label9"}) {
        EXPECT_FALSE(DrawsInColour(window.Form().findChild<QLabel*>(name), Qt::red)) << name;
    }
    window.Form().LeaveBusyState();
    EXPECT_TRUE(DrawsInColour(window.Form().findChild<QLabel*>("Label5"), Qt::red));
}

TEST(Settings, RestoringTheDefaultColoursKeepsSizeAndFormat) {
    WindowFixture window;
    window.Form().SetBackColor(0xFFFFFF);
    window.Form().SetCommandColor(0x0000FF);
    window.Form().findChild<QAction*>("N4")->trigger();
    window.Form().findChild<QAction*>("N22")->trigger();
    window.Form().findChild<QAction*>("N15")->trigger();
    EXPECT_EQ(window.Form().BackColor(), 0x00DDDDFC);
    EXPECT_EQ(window.Form().TextColor(), 0);
    EXPECT_EQ(window.Form().CommandColor(), 0x800080);
    EXPECT_EQ(window.Form().LogFontSize(), 11);
    EXPECT_TRUE(window.Form().State().UseRichTextLog);
}

TEST(Settings, AWriteThatFailsAtCloseIsReportedAndTheWindowStillCloses) {
    WindowFixture window;
    // A directory where the file should be: nothing can replace it.
    ASSERT_TRUE(QDir(window.AppDir()).mkdir(QStringLiteral("set.ini")));
    QString shown;
    OnNextModal([&](QWidget* question) {
        ClickButton(question, QStringLiteral("いいえ(&N)"));
        AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    });
    QTimer::singleShot(0, &window.Form(), &QWidget::close);
    ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    EXPECT_EQ(shown, window.AppDir() + QStringLiteral("set.ini に書き込めません."));
}

// ---------------------------------------------------------------------------------------------

QString OnlyFile(const QString& dir, const QString& pattern) {
    const QStringList files = QDir(dir).entryList({pattern}, QDir::Files);
    EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
    return files.isEmpty() ? QString() : dir + files.first();
}

TEST(SavingTheLog, TextIsCodePage932WithCrLfAndNoFormatting) {
    WindowFixture window;
    window.PostAndWait(sonorite::EncodeCp932(u"太郎"), sonorite::EncodeCp932(u"ソ表\\{}"));
    window.PostAndWait("2", sonorite::EncodeCp932(u"語り"));
    QString confirmation;
    AnswerNextMessageBox(QStringLiteral("OK"), &confirmation);
    window.Form().findChild<QAction*>("N3")->trigger();
    EXPECT_EQ(confirmation, QStringLiteral("ログを保存しました"));
    const QString path = OnlyFile(window.AppDir(), QStringLiteral("*.TXT"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{8}\\.TXT$")).match(path).hasMatch())
        << path.toStdString();
    QString expected = window.LogText();
    expected.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const std::u16string text(reinterpret_cast<const char16_t*>(expected.utf16()), expected.size());
    EXPECT_EQ(ReadBytes(path), sonorite::EncodeCp932(text));
    EXPECT_NE(ReadBytes(path).find("\r\n[\x91\xBE\x98\x59] \x83\x5C\x95\x5C\\{}\r\n"),
              std::string::npos);
}

TEST(SavingTheLog, RichTextCarriesTheMarkupEscaped) {
    WindowFixture window;
    window.Form().findChild<QAction*>("N22")->trigger();
    window.PostAndWait("a", "{\\par}");
    AnswerNextMessageBox(QStringLiteral("OK"));
    window.Form().findChild<QAction*>("N3")->trigger();
    const std::string rtf = ReadBytes(OnlyFile(window.AppDir(), QStringLiteral("*.RTF")));
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("\\ansicpg932"), std::string::npos);
    EXPECT_NE(rtf.find("\\{\\\\par\\}"), std::string::npos);
    EXPECT_NE(rtf.find("\\b"), std::string::npos);
}

TEST(SavingTheLog, TheLogIsHeldUntilTheConfirmationIsClosed) {
    WindowFixture window;
    int shownWhileOpen = -1;
    OnNextModal([&](QWidget* box) {
        std::thread sender([&] { window.Post("hanako", "during"); });
        sender.join();
        QTest::qWait(200);
        shownWhileOpen = window.shownCount;
        ClickButton(box, QStringLiteral("OK"));
    });
    window.Form().findChild<QAction*>("N3")->trigger();
    EXPECT_EQ(shownWhileOpen, 0);
    EXPECT_EQ(window.shownCount, 1);
}

TEST(SavingTheLog, AFolderThatCannotTakeTheFileIsReportedAndTheLogIsReleased) {
    const QString missing =
        QDir::tempPath() + QStringLiteral("/sonorite-no-such-dir-%1/").arg(::getpid());
    auto window = StartIn(missing);
    TMainForm* form = &window->Form();
    QString error;
    AnswerNextMessageBox(QStringLiteral("OK"), &error);
    form->findChild<QAction*>("N3")->trigger();
    EXPECT_TRUE(error.startsWith(QStringLiteral("ファイル ") + missing)) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(".TXT を作成できません.")));
    EXPECT_FALSE(form->State().Log.IsHeld());
}

// ---------------------------------------------------------------------------------------------

QStringList Items(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

TEST(NameList, IsReadAtStartAndReloadedFromTheMenuKeepingTheTypedName) {
    PreparedWindow prepared({{QStringLiteral("name.txt"), "A\r\n\r\nB\r\n"}});
    auto window = StartIn(prepared.dir.path());
    TMainForm* form = &window->Form();
    auto* names = form->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    EXPECT_EQ(Items(names), (QStringList{QStringLiteral("A"), QString(), QStringLiteral("B")}));

    WriteBytes(prepared.dir.path() + QStringLiteral("/name.txt"), "\x91\xBE\x98\x59\nC");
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
    window.Name()->addItem(QStringLiteral("kept"));
    QString shown;
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    window.Form().findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(shown, QStringLiteral("名前ファイルがありません"));

    ASSERT_TRUE(QDir(window.AppDir()).mkdir(QStringLiteral("name.txt")));
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    window.Form().findChild<QAction*>("N6")->trigger();
    EXPECT_EQ(shown, QStringLiteral("ファイル ") + window.AppDir() +
                         QStringLiteral("name.txt は開けません."));
    EXPECT_EQ(Items(window.Name()), QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(window.Name()->isEnabled());
    EXPECT_TRUE(window.Input()->isEnabled());
}

TEST(SmallCommands, CopyPutsTheSelectionOnTheClipboard) {
    WindowFixture window;
    window.PostAndWait("taro", "copy me");
    QTextCursor selection(window.Log()->document());
    selection.movePosition(QTextCursor::End);
    selection.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 7);
    window.Log()->setTextCursor(selection);
    window.Form().findChild<QAction*>("Copy1")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));
}

// Stands in for the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST(SmallCommands, TheIpCheckPageGoesToTheDesktopAndAnEmptyAddressDoesNothing) {
    WindowFixture window;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    window.Form().State().IpCheckUrl = QString();
    window.Form().findChild<QAction*>("IP1")->trigger();
    EXPECT_TRUE(catcher.opened.isEmpty());
    window.Form().State().IpCheckUrl = QStringLiteral("http://127.0.0.1:9/cgi-bin/ip/ip.cgi");
    window.Form().findChild<QAction*>("IP1")->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("http://127.0.0.1:9/cgi-bin/ip/ip.cgi")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(SmallCommands, TheVersionBoxNamesTheProductAndVersion) {
    WindowFixture window;
    QString text;
    QString caption;
    OnNextModal([&](QWidget* box) {
        text = MessageBoxText(box);
        caption = box->windowTitle();
        ClickButton(box, QStringLiteral("OK"));
    });
    window.Form().findChild<QAction*>("About1")->trigger();
    EXPECT_EQ(caption, QStringLiteral("バージョン情報"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("ソノリテ Ver.1.10\n\n"))) << text.toStdString();
    EXPECT_GT(text.size(), QStringLiteral("ソノリテ Ver.1.10\n\n").size());
}

} // namespace

#include "MainFormEnvironmentTest.moc"
