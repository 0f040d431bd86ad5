#include "gui/TForm2.h"

#include "gui/DialogResults.h"
#include "tests/gui/UserInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

PeerTable Peers(std::vector<QString> names) {
    PeerTable peers;
    for (const QString& name : names) {
        peers.PeerName[peers.PeerCount] = name;
        peers.PeerAddress[peers.PeerCount] = "10.0.0." + QString::number(peers.PeerCount + 2);
        ++peers.PeerCount;
    }
    return peers;
}

class TForm2Test : public ::testing::Test {
protected:
    QCheckBox* Box(int n) {
        return dialog.findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(n));
    }
    QLineEdit* Edit() { return dialog.findChild<QLineEdit*>("Edit1"); }
    QPushButton* Button(int n) {
        return dialog.findChild<QPushButton*>(QStringLiteral("Button%1").arg(n));
    }

    TForm2 dialog;
};

class PeerBoxes : public TForm2Test, public ::testing::WithParamInterface<int> {};

TEST_P(PeerBoxes, OfferOnlyRegisteredPeersAllChosen) {
    const std::vector<QString> names{"太郎", "花子", "次郎", "四郎", "五郎"};
    // A fuller table first, so that anything left from it would show.
    dialog.LoadPeers(Peers(names));
    const int registered = GetParam();
    dialog.LoadPeers(Peers({names.begin(), names.begin() + registered}));
    dialog.show();

    for (int n = 1; n <= 5; ++n) {
        const bool offered = n <= registered;
        EXPECT_EQ(Box(n)->isEnabled(), offered) << n;
        EXPECT_EQ(Box(n)->isChecked(), offered) << n;
        EXPECT_EQ(dialog.IsChecked(n - 1), offered) << n;
        EXPECT_EQ(Box(n)->text(), offered ? names[static_cast<size_t>(n - 1)] : QString()) << n;
        // A click unticks an offered box and cannot tick one that is not offered.
        ClickCheckBox(Box(n));
        EXPECT_FALSE(dialog.IsChecked(n - 1)) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Registered, PeerBoxes, ::testing::Values(0, 1, 3, 5));

TEST_F(TForm2Test, PeerNamesAreShownAsTheyAre) {
    dialog.LoadPeers(Peers({"", "R&D"}));
    EXPECT_TRUE(Box(1)->isEnabled());
    EXPECT_TRUE(Box(1)->isChecked());
    EXPECT_TRUE(Box(1)->text().isEmpty());
    // A single "&" would be taken for a shortcut marker and vanish.
    EXPECT_EQ(Box(2)->text(), "R&&D");
}

TEST_F(TForm2Test, EnterInTheLineSendsIt) {
    dialog.LoadPeers(Peers({"太郎"}));
    dialog.show();
    Edit()->setFocus();
    Type(Edit(), "今夜は満月");
    QTest::keyClick(Edit(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Line(), "今夜は満月");
    EXPECT_TRUE(dialog.IsChecked(0));
}

TEST_F(TForm2Test, EscapeDoesNotCloseItAndCancelGivesNo) {
    dialog.LoadPeers(Peers({"太郎", "花子"}));
    dialog.show();
    for (QWidget* widget : std::initializer_list<QWidget*>{Edit(), Box(1), Button(1)}) {
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Escape);
        ASSERT_TRUE(dialog.isVisible()) << widget->objectName().toStdString();
    }
    ClickCheckBox(Box(2));
    EXPECT_FALSE(dialog.IsChecked(1));
    QTest::mouseClick(Button(2), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), sonorite::DialogResultNo);
}

TEST_F(TForm2Test, TabWalksBoxesLineAndButtons) {
    dialog.LoadPeers(Peers({"a", "b", "c", "d", "e"}));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QStringList order{dialog.focusWidget()->objectName()};
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        order << dialog.focusWidget()->objectName();
    }
    EXPECT_EQ(order.join(' ').toStdString(),
              "CheckBox1 CheckBox2 CheckBox3 CheckBox4 CheckBox5 Edit1 Button1 Button2 CheckBox1");
}

TEST_F(TForm2Test, StaysAtItsScreenPlaceWhenShown) {
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint(192, 107));
}

TEST_F(TForm2Test, OnlyTheLineFollowsTheTextColour) {
    const QColor background(0x10, 0x20, 0x30);
    const QColor text(0xF0, 0xE0, 0xD0);
    const QColor boxText = Box(1)->palette().color(QPalette::WindowText);
    dialog.SetColors(background, text);
    EXPECT_EQ(dialog.palette().color(QPalette::Window), background);
    EXPECT_EQ(Edit()->palette().color(QPalette::Text), text);
    EXPECT_EQ(Box(1)->palette().color(QPalette::WindowText), boxText);
}

} // namespace

namespace {

// Longer than a line field takes by default: the dialog passes it on whole, and the window
// decides whether the wire can carry it.
TEST_F(TForm2Test, TheLineHasNoLengthLimit) {
    const QString line(40000, QLatin1Char('a'));
    Edit()->setText(line);
    EXPECT_EQ(dialog.Line(), line);
}

} // namespace
