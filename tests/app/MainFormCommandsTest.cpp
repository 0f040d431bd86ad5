// The table-top commands through the real window: dice, narration, limited messages and the
// peer registration dialog.

#include "dice/Dice.h"
#include "tests/app/PeerSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "text/Cp932Codec.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

using namespace testing_support;

namespace {

// The commands sit on labels, so they are started by a mouse click. A failed ASSERT in here leaves
// only this helper, and the calling test goes on.
void Click(TMainForm& form, const char* label) {
    QLabel* target = form.findChild<QLabel*>(label);
    ASSERT_NE(target, nullptr) << label;
    QTest::mouseClick(target, Qt::LeftButton);
}

// Turns the CP932 bytes a peer received into text that can be compared with the window's log.
QString Decoded(const std::string& bytes) {
    const std::u16string text = sonorite::DecodeCp932(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

struct DiceRefusal {
    const char* name;
    QString typedName;
    QString shown;
};

class DiceRefusals : public ::testing::TestWithParam<DiceRefusal> {};

// Refused before the busy state and before anything is sent, for both commands. The name goes
// into the roll's text, so a long one can make a text the wire cannot carry.
TEST_P(DiceRefusals, SendNothing) {
    // Each command gets a window of its own, so the status text and the count of shown messages
    // start afresh.
    for (const char* label : {"Label5", "Label6"}) {
        WindowFixture window;
        window.Name()->setEditText(GetParam().typedName);
        QString shown;
        // Arranged before the click, because the box may open and block inside it, with no later
        // line running to answer it.
        AnswerNextMessageBox(QStringLiteral("OK"), &shown);
        Click(window.Form(), label);
        ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); })) << label;
        EXPECT_EQ(shown, GetParam().shown) << label;
        EXPECT_FALSE(window.Form().IsBusy()) << label;
        EXPECT_EQ(window.Form().StatusText(), QStringLiteral("ソノリテ")) << label;
        // A chat line after it is the first thing shown.
        window.TypeAndEnter(QStringLiteral("x"), QStringLiteral("after"));
        ASSERT_TRUE(WaitUntil([&] { return window.shownCount >= 1; })) << label;
        EXPECT_EQ(window.shownCount, 1) << label;
        // The chat line must follow directly on the log's start-up line; a roll sent in spite of
        // the refusal would stand between them.
        EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("\nソノリテ\n[x] after"))) << label;
    }
}

// U+3042 takes two bytes in CP932, so 5,000 of them make 10,000 bytes. That is over the 9,999
// limit before the roll's own text is added.
INSTANTIATE_TEST_SUITE_P(
    Dice, DiceRefusals,
    ::testing::Values(DiceRefusal{"NoName", QString(), QStringLiteral("名前が入力されていません")},
                      DiceRefusal{"TooLongForTheWire", QString(5000, QChar(0x3042)),
                                  QStringLiteral("メッセージが長すぎます（9999バイトまで）")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dice, OneDieShowsTheSameFaceOnEveryCopy) {
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    window.Name()->setEditText(QStringLiteral("太郎"));
    Click(window.Form(), "Label5");
    ASSERT_TRUE(window.WaitForSendToFinish());
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    ASSERT_TRUE(peer.WaitFor(1));
    // A chat line carries the sender's name in this field, but a roll carries "1", which is why
    // the name stands in brackets inside the text.
    EXPECT_EQ(peer.Received()[0].first, "1");
    const QString text = Decoded(peer.Received()[0].second);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-6]（太郎）$")).match(text).hasMatch())
        << text.toStdString();
    // Compares the log with the text the peer received, not just with the pattern: rolling
    // separately for each copy could show different faces.
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("\n<サイコロ>") + text));
}

TEST(Dice, TwoDiceShowTheirFacesAndTheirSum) {
    WindowFixture window;
    // Two blanks count as a name. The roll is not refused, and the blanks come back unchanged
    // between the brackets below.
    window.Name()->setEditText(QStringLiteral("  "));
    Click(window.Form(), "Label6");
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    const QString line = window.LogText().section(QLatin1Char('\n'), -1);
    const auto match =
        QRegularExpression(QStringLiteral("^<サイコロ>([1-6])と([1-6])、合計(\\d+)（  ）$"))
            .match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    // The pattern accepts any number as the sum, so it is worked out again here: 3 and 5 must be
    // shown with 8.
    EXPECT_EQ(match.captured(1).toInt() + match.captured(2).toInt(), match.captured(3).toInt());
}

// The program's one generator is seeded from the clock once, at start-up: successive rolls
// continue its sequence. A generator seeded again for each roll would give, within one second,
// the same first face every time.
TEST(Dice, RollsContinueTheSequenceSeededOnceAtStartUp) {
    // The clock is read on both sides of the start-up, because the second used as the seed lies
    // somewhere between the two readings.
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    WindowFixture window;
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    window.Name()->setEditText(QStringLiteral("x"));
    // Twelve faces allow 6^12, about 2.2 billion, sequences, so a match with a wrong seed by
    // chance is very unlikely.
    constexpr int kRolls = 12;
    std::vector<int> faces;
    for (int i = 0; i < kRolls; ++i) {
        Click(window.Form(), "Label5");
        ASSERT_TRUE(window.WaitForSendToFinish());
        // Waits for this roll's line before the log is read. The pattern is tied to the log's end
        // and would otherwise pick up the previous face again.
        ASSERT_TRUE(WaitUntil([&] { return window.shownCount == i + 1; }));
        const auto match =
            QRegularExpression(QStringLiteral("<サイコロ>([1-6])（x）$")).match(window.LogText());
        ASSERT_TRUE(match.hasMatch()) << window.LogText().toStdString();
        faces.push_back(match.captured(1).toInt());
    }
    bool matchesASeed = false;
    // Tries each second from before to after, both included. Every candidate seeds a new roller
    // whose first twelve faces must equal the shown ones in order; if start-up falls within one
    // second, there is one candidate.
    for (std::uint32_t seed = before; seed <= after && !matchesASeed; ++seed) {
        sonorite::DiceRoller expected(seed);
        std::vector<int> sequence;
        for (int i = 0; i < kRolls; ++i)
            sequence.push_back(expected.RollDie());
        matchesASeed = sequence == faces;
    }
    EXPECT_TRUE(matchesASeed) << ::testing::PrintToString(faces);
}

// Call this before the click that opens the dialog. The arguments are captured by value because
// the answer is given after this function has returned.
void AnswerNarration(const QString& text, bool confirm) {
    OnNextModal([text, confirm](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("語り"));
        auto* edit = modal->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        QTest::keyClick(edit, confirm ? Qt::Key_Return : Qt::Key_Escape);
    });
}

TEST(Narration, AnEmptyNarrationSendsTheFullWidthSpaceAloneEvenWithoutAName) {
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    AnswerNarration(QString(), true);
    Click(window.Form(), "Label7");
    ASSERT_TRUE(window.WaitForSendToFinish());
    ASSERT_TRUE(peer.WaitFor(1));
    // The bytes 81 40 are the full-width space in CP932. The "2" stands where a chat line has the
    // sender's name, so a narration needs none.
    EXPECT_EQ(peer.Received()[0], std::make_pair(std::string("2"), std::string("\x81\x40")));
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    // One space was sent but the log ends in three lines of it, so two of them come from the way a
    // narration is displayed.
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("\n\u3000\n\u3000\n\u3000")));
}

// Ticks the limited-message dialog's boxes as given and confirms with Enter in the line.
void AnswerLimited(const QString& line, std::vector<bool> ticks,
                   std::vector<QString>* captions = nullptr, std::vector<bool>* enabled = nullptr) {
    // Copies the line, the ticks and the two pointers. The vectors behind the pointers belong to
    // the test and must live until the dialog has been answered.
    OnNextModal([=](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("限定メッセージ"));
        for (int k = 1; k <= 5; ++k) {
            auto* box = modal->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(k));
            ASSERT_NE(box, nullptr);
            if (captions)
                captions->push_back(box->text());
            if (enabled)
                enabled->push_back(box->isEnabled());
            // Box k takes ticks[k - 1], and boxes past the end of ticks are left as they are, so
            // an empty vector changes none. Caption and enabled state were recorded before this
            // point.
            if (k - 1 < static_cast<int>(ticks.size()))
                box->setChecked(ticks[k - 1]);
        }
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("Edit1"));
        edit->setText(line);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

TEST(LimitedMessage, WithoutANameNoDialogOpens) {
    WindowFixture window;
    // With a peer registered, the missing name is the one thing left that can stop the dialog from
    // opening.
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    QString shown;
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    Click(window.Form(), "Label9");
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringLiteral("名前が選択されていません"));
    EXPECT_FALSE(window.Form().IsBusy());
}

TEST(LimitedMessage, WithoutPeersTheBoxesAreDisabledAndOnlyTheOwnCopyIsSent) {
    WindowFixture window;
    window.Name()->setEditText(QStringLiteral("太郎"));
    std::vector<QString> captions;
    std::vector<bool> enabled;
    AnswerLimited(QString(), {}, &captions, &enabled);
    Click(window.Form(), "Label9");
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    // Compares with five empty captions, so the number of boxes is checked as well as their text.
    EXPECT_EQ(captions, std::vector<QString>(5));
    EXPECT_EQ(enabled, std::vector<bool>(5, false));
    // An empty line sends the name in brackets alone.
    EXPECT_TRUE(window.LogText().endsWith(
        QStringLiteral("\n\u3000\n<限定メッセージ>\n\u3000（太郎）\n\u3000")));
}

// Each command with a dialog, cancelled each way a user can; Escape does not cancel the limited
// message (only its own button does), so there the dialog must still be open afterwards.
enum class CancelWay { CancelButton, EscapeKey, CloseButton };

struct CancelCase {
    const char* name;
    const char* label;
    QString title;
    CancelWay way;
    // Describes the dialog, not the row's way of cancelling: it is true in each limited-message
    // row but matters only together with EscapeKey.
    bool escapeIgnored;
};

class Cancelling : public ::testing::TestWithParam<CancelCase> {};

TEST_P(Cancelling, SendsNothingAndLeavesTheStatusAlone) {
    const CancelCase& row = GetParam();
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    window.Name()->setEditText(QStringLiteral("太郎"));
    QString title;
    bool stillOpenAfterEscape = false;
    const ModalSeen seen = OnNextModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        // Gives the dialog something to send, so that a cancel which sends anyway would show in
        // the log and at the peer.
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("never sent"));
        switch (row.way) {
        case CancelWay::CancelButton:
            ClickButton(dialog, QStringLiteral("キャンセル"));
            break;
        case CancelWay::CloseButton:
            dialog->close();
            break;
        case CancelWay::EscapeKey: {
            // The key goes where the player's would: to the dialog's focused field, once the
            // dialog has been activated (that comes a moment after it shows).
            const auto focusInside = [dialog] {
                QWidget* focus = QApplication::focusWidget();
                return focus != nullptr && (focus == dialog || dialog->isAncestorOf(focus));
            };
            // If the focus does not arrive within five seconds, the key goes to the dialog itself,
            // so the test still finishes.
            const bool focused = QTest::qWaitFor(focusInside, 5000);
            QTest::keyClick(focused ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
            stillOpenAfterEscape = dialog->isVisible();
            // A dialog that ignored Escape has to be closed here, or it would stay open and hold
            // up the test.
            if (stillOpenAfterEscape) {
                ClickButton(dialog, QStringLiteral("キャンセル"));
            }
            break;
        }
        }
    });
    Click(window.Form(), row.label);
    // Checked without waiting: the test counts on the dialog having opened and closed within the
    // click. The callback's references to local variables rely on this too.
    ASSERT_TRUE(*seen) << "no dialog opened";
    EXPECT_EQ(title, row.title);
    // True for LimitedEscapeIsIgnored alone. NarrationEscape fails the second condition, and the
    // rows for the buttons and for closing fail the first.
    EXPECT_EQ(stillOpenAfterEscape, row.way == CancelWay::EscapeKey && row.escapeIgnored);
    EXPECT_FALSE(window.Form().IsBusy());
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("ソノリテ"));

    // A chat line after it: the only thing the peer and the log ever get.
    window.TypeAndEnter(QStringLiteral("太郎"), QStringLiteral("after"));
    ASSERT_TRUE(peer.WaitFor(1));
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount >= 1; }));
    // The whole list is compared, so a message sent by the cancelled command would make it differ
    // even though it came before the chat line.
    EXPECT_EQ(peer.Received(),
              (std::vector{std::make_pair(sonorite::EncodeCp932(u"太郎"), std::string("after"))}));
    EXPECT_EQ(window.shownCount, 1);
    EXPECT_FALSE(window.LogText().contains(QStringLiteral("never sent")));
}

// Two dialogs with three ways each give six rows, with Label7 opening the narration and Label9 the
// limited message.
INSTANTIATE_TEST_SUITE_P(
    Commands, Cancelling,
    ::testing::Values(CancelCase{"NarrationButton", "Label7", QStringLiteral("語り"),
                                 CancelWay::CancelButton, false},
                      CancelCase{"NarrationEscape", "Label7", QStringLiteral("語り"),
                                 CancelWay::EscapeKey, false},
                      CancelCase{"NarrationClose", "Label7", QStringLiteral("語り"),
                                 CancelWay::CloseButton, false},
                      CancelCase{"LimitedButton", "Label9", QStringLiteral("限定メッセージ"),
                                 CancelWay::CancelButton, true},
                      CancelCase{"LimitedEscapeIsIgnored", "Label9",
                                 QStringLiteral("限定メッセージ"), CancelWay::EscapeKey, true},
                      CancelCase{"LimitedClose", "Label9", QStringLiteral("限定メッセージ"),
                                 CancelWay::CloseButton, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LimitedMessage, AnOverLongLineIsRefusedAndTheDialogKeepsIt) {
    WindowFixture window;
    window.Name()->setEditText(QStringLiteral("太郎"));
    // The total of 10,000 bytes is one over the limit. A line one character shorter would come to
    // 9,998 and fit.
    const QString line(4996, QChar(0x3042)); // with （太郎）: 9,992 + 8 bytes
    QString refusal;
    QString lineSeenAgain;
    AnswerLimited(line, {});
    // The refusal comes first, then the same dialog again with the line still in it.
    OnNextModal([&](QWidget* box) {
        refusal = MessageBoxText(box);
        ClickButton(box, QStringLiteral("OK"));
        // Set up only after the box has been answered, so that it meets the reopened dialog and
        // not the box.
        OnNextModal([&](QWidget* dialog) {
            lineSeenAgain = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
            ClickButton(dialog, QStringLiteral("キャンセル"));
        });
    });
    Click(window.Form(), "Label9");
    // Waits for the value that is set last; by then the refusal has been recorded too.
    ASSERT_TRUE(WaitUntil([&] { return !lineSeenAgain.isEmpty(); }));
    EXPECT_EQ(refusal, QStringLiteral("メッセージが長すぎます（9999バイトまで）"));
    EXPECT_EQ(lineSeenAgain, line);
    EXPECT_EQ(window.shownCount, 0);
}

TEST(PeerRegistration, TheDialogFillsTheTableWithoutGapsAndCancelKeepsIt) {
    WindowFixture window;
    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("相手ＩＰアドレスの設定"));
        // Row n has its name in Edit 2n-1, its address in Edit 2n and its tick in CheckBox n: row
        // 2 uses Edit3 and Edit4, row 4 uses Edit7 and Edit8.
        auto edit = [dialog](int n) {
            return dialog->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n));
        };
        auto box = [dialog](int n) {
            return dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(n));
        };
        edit(3)->setText(QStringLiteral("花子"));
        // Typed in full-width digits and dots; the table must hold the plain form checked below.
        edit(4)->setText(QStringLiteral("１２７．０．０．２"));
        box(2)->setChecked(true);
        edit(7)->setText(QStringLiteral("次郎"));
        edit(8)->setText(QStringLiteral("127.0.0.3"));
        box(4)->setChecked(true);
        // Row 1 gets a name but no tick, so it must stay out of the table.
        edit(1)->setText(QStringLiteral("unchecked"));
        QTest::mouseClick(dialog->findChild<QLabel*>(QStringLiteral("Label3")), Qt::LeftButton);
        ClickButton(dialog, QStringLiteral("ＯＫ"));
    });
    window.Form().N11Click();
    const PeerTable& peers = window.Form().State().Peers;
    // The ticked rows 2 and 4 must move up to entries 0 and 1, leaving no gaps for the unticked
    // rows 1 and 3.
    ASSERT_EQ(peers.PeerCount, 2);
    EXPECT_EQ(peers.PeerName[0], QStringLiteral("花子"));
    EXPECT_EQ(peers.PeerAddress[0], QStringLiteral("127.0.0.2"));
    EXPECT_EQ(peers.PeerName[1], QStringLiteral("次郎"));
    EXPECT_EQ(peers.PeerAddress[1], QStringLiteral("127.0.0.3"));

    OnNextModal([](QWidget* dialog) {
        // Reopened: the two peers in rows 1 and 2.
        EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isChecked());
        EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox3"))->isChecked());
        // Edit3 held the first peer's name when it was typed in. It now shows the second peer,
        // because the dialog is filled from the closed-up table.
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("Edit3"))->text(),
                  QStringLiteral("次郎"));
        // Makes a change that would remove a peer if it were accepted, so the count of 2
        // afterwards shows that cancelling discards it.
        dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(false);
        ClickButton(dialog, QStringLiteral("キャンセル"));
    });
    window.Form().N11Click();
    EXPECT_EQ(window.Form().State().Peers.PeerCount, 2);
}

} // namespace
