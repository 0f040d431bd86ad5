// The table-top commands through the real window: dice, narration, limited messages and the
// peer registration dialog.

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

using namespace testing_support;

namespace {

void Click(TMainForm& form, const char* label) {
    QLabel* target = form.findChild<QLabel*>(label);
    ASSERT_NE(target, nullptr) << label;
    QTest::mouseClick(target, Qt::LeftButton);
}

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
    for (const char* label : {"Label5", "Label6"}) {
        WindowFixture window;
        window.Name()->setEditText(GetParam().typedName);
        QString shown;
        AnswerNextMessageBox(QStringLiteral("OK"), &shown);
        Click(window.Form(), label);
        ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); })) << label;
        EXPECT_EQ(shown, GetParam().shown) << label;
        EXPECT_FALSE(window.Form().IsBusy()) << label;
        EXPECT_EQ(window.Form().StatusText(), QStringLiteral("ソノリテ")) << label;
        QTest::qWait(100);
        EXPECT_EQ(window.shownCount, 0) << label;
    }
}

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
    EXPECT_EQ(peer.Received()[0].first, "1");
    const QString text = Decoded(peer.Received()[0].second);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-6]（太郎）$")).match(text).hasMatch())
        << text.toStdString();
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("\n<サイコロ>") + text));
}

TEST(Dice, TwoDiceShowTheirFacesAndTheirSum) {
    WindowFixture window;
    window.Name()->setEditText(QStringLiteral("  "));
    Click(window.Form(), "Label6");
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    const QString line = window.LogText().section(QLatin1Char('\n'), -1);
    const auto match =
        QRegularExpression(QStringLiteral("^<サイコロ>([1-6])と([1-6])、合計(\\d+)（  ）$"))
            .match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    EXPECT_EQ(match.captured(1).toInt() + match.captured(2).toInt(), match.captured(3).toInt());
}

void AnswerNarration(const QString& text, bool confirm) {
    OnNextModal([text, confirm](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("語り"));
        auto* edit = modal->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        QTest::keyClick(edit, confirm ? Qt::Key_Return : Qt::Key_Escape);
    });
}

TEST(Narration, ACancelledNarrationSendsNothing) {
    WindowFixture window;
    AnswerNarration(QStringLiteral("never"), false);
    Click(window.Form(), "Label7");
    QTest::qWait(200);
    EXPECT_FALSE(window.Form().IsBusy());
    EXPECT_EQ(window.shownCount, 0);
}

TEST(Narration, AnEmptyNarrationSendsTheFullWidthSpaceAloneEvenWithoutAName) {
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    AnswerNarration(QString(), true);
    Click(window.Form(), "Label7");
    ASSERT_TRUE(window.WaitForSendToFinish());
    ASSERT_TRUE(peer.WaitFor(1));
    EXPECT_EQ(peer.Received()[0], std::make_pair(std::string("2"), std::string("\x81\x40")));
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("\n\u3000\n\u3000\n\u3000")));
}

// Ticks the limited-message dialog's boxes as given and confirms with Enter in the line.
void AnswerLimited(const QString& line, std::vector<bool> ticks,
                   std::vector<QString>* captions = nullptr, std::vector<bool>* enabled = nullptr) {
    OnNextModal([=](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("限定メッセージ"));
        for (int k = 1; k <= 5; ++k) {
            auto* box = modal->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(k));
            ASSERT_NE(box, nullptr);
            if (captions)
                captions->push_back(box->text());
            if (enabled)
                enabled->push_back(box->isEnabled());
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
    EXPECT_EQ(captions, std::vector<QString>(5));
    EXPECT_EQ(enabled, std::vector<bool>(5, false));
    // An empty line sends the name in brackets alone.
    EXPECT_TRUE(window.LogText().endsWith(
        QStringLiteral("\n\u3000\n<限定メッセージ>\n\u3000（太郎）\n\u3000")));
}

TEST(LimitedMessage, ReachesOnlyTheTickedPeersAndReportsEachInSlotOrder) {
    WindowFixture window;
    TestPeer first("127.0.0.2", window.Port());
    TestPeer unticked("127.0.0.3", window.Port());
    TestPeer third("127.0.0.5", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")},
                             {QStringLiteral("B"), QStringLiteral("127.0.0.3")},
                             {QStringLiteral("C"), QStringLiteral("127.0.0.4")}, // unreachable
                             {QStringLiteral("D"), QStringLiteral("127.0.0.5")}});
    window.Name()->setEditText(QStringLiteral("太郎"));
    std::vector<QString> captions;
    std::vector<bool> enabled;
    AnswerLimited(QStringLiteral("今夜は満月"), {true, false, true, true}, &captions, &enabled);
    Click(window.Form(), "Label9");
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1 && !window.Form().IsBusy(); }));
    EXPECT_EQ(captions,
              (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                    QStringLiteral("D"), QString()}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("○送信（A）○エラー（C）○送信（D）"));
    const auto expected =
        std::make_pair(std::string("3"), sonorite::EncodeCp932(u"今夜は満月（太郎）"));
    ASSERT_TRUE(first.WaitFor(1));
    EXPECT_EQ(first.Received()[0], expected);
    EXPECT_TRUE(unticked.Received().empty());
    ASSERT_TRUE(third.WaitFor(1));
    EXPECT_EQ(third.Received()[0], expected);
}

TEST(LimitedMessage, CancelSendsNothingAndLeavesTheStatusAlone) {
    WindowFixture window;
    window.Name()->setEditText(QStringLiteral("太郎"));
    OnNextModal([](QWidget* modal) { ClickButton(modal, QStringLiteral("キャンセル")); });
    Click(window.Form(), "Label9");
    QTest::qWait(200);
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("ソノリテ"));
    EXPECT_EQ(window.shownCount, 0);
}

TEST(LimitedMessage, AnOverLongLineIsRefusedAndTheDialogKeepsIt) {
    WindowFixture window;
    window.Name()->setEditText(QStringLiteral("太郎"));
    const QString line(4996, QChar(0x3042)); // with （太郎）: 9,992 + 8 bytes
    QString refusal;
    QString lineSeenAgain;
    AnswerLimited(line, {});
    // The refusal comes first, then the same dialog again with the line still in it.
    OnNextModal([&](QWidget* box) {
        refusal = MessageBoxText(box);
        ClickButton(box, QStringLiteral("OK"));
        OnNextModal([&](QWidget* dialog) {
            lineSeenAgain = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
            ClickButton(dialog, QStringLiteral("キャンセル"));
        });
    });
    Click(window.Form(), "Label9");
    ASSERT_TRUE(WaitUntil([&] { return !lineSeenAgain.isEmpty(); }));
    EXPECT_EQ(refusal, QStringLiteral("メッセージが長すぎます（9999バイトまで）"));
    EXPECT_EQ(lineSeenAgain, line);
    EXPECT_EQ(window.shownCount, 0);
}

TEST(PeerRegistration, TheDialogFillsTheTableWithoutGapsAndCancelKeepsIt) {
    WindowFixture window;
    OnNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("相手ＩＰアドレスの設定"));
        auto edit = [dialog](int n) {
            return dialog->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n));
        };
        auto box = [dialog](int n) {
            return dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(n));
        };
        edit(3)->setText(QStringLiteral("花子"));
        edit(4)->setText(QStringLiteral("１２７．０．０．２"));
        box(2)->setChecked(true);
        edit(7)->setText(QStringLiteral("次郎"));
        edit(8)->setText(QStringLiteral("127.0.0.3"));
        box(4)->setChecked(true);
        edit(1)->setText(QStringLiteral("unchecked"));
        QTest::mouseClick(dialog->findChild<QLabel*>(QStringLiteral("Label3")), Qt::LeftButton);
        ClickButton(dialog, QStringLiteral("ＯＫ"));
    });
    window.Form().N11Click();
    const PeerTable& peers = window.Form().State().Peers;
    ASSERT_EQ(peers.PeerCount, 2);
    EXPECT_EQ(peers.PeerName[0], QStringLiteral("花子"));
    EXPECT_EQ(peers.PeerAddress[0], QStringLiteral("127.0.0.2"));
    EXPECT_EQ(peers.PeerName[1], QStringLiteral("次郎"));
    EXPECT_EQ(peers.PeerAddress[1], QStringLiteral("127.0.0.3"));

    OnNextModal([](QWidget* dialog) {
        // Reopened: the two peers in rows 1 and 2.
        EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isChecked());
        EXPECT_FALSE(dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox3"))->isChecked());
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("Edit3"))->text(),
                  QStringLiteral("次郎"));
        dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(false);
        ClickButton(dialog, QStringLiteral("キャンセル"));
    });
    window.Form().N11Click();
    EXPECT_EQ(window.Form().State().Peers.PeerCount, 2);
}

} // namespace
