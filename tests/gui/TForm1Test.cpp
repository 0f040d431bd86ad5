#include "gui/TForm1.h"

#include "gui/DialogResults.h"
#include "tests/gui/UserInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

PeerTable Peers(std::vector<std::pair<QString, QString>> namesAndAddresses) {
    PeerTable peers;
    for (const auto& [name, address] : namesAndAddresses) {
        peers.PeerName[peers.PeerCount] = name;
        peers.PeerAddress[peers.PeerCount] = address;
        ++peers.PeerCount;
    }
    return peers;
}

class TForm1Test : public ::testing::Test {
protected:
    QCheckBox* Box(int row) {
        return dialog.findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(row));
    }
    QLineEdit* Name(int row) { return Edit(2 * row - 1); }
    QLineEdit* Address(int row) { return Edit(2 * row); }
    QLineEdit* Edit(int n) { return dialog.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n)); }
    QPushButton* Button(int n) {
        return dialog.findChild<QPushButton*>(QStringLiteral("Button%1").arg(n));
    }

    // What the user does in a row: type both fields, then set the box by clicking it.
    void FillRow(int row, const QString& name, const QString& address, bool checked) {
        Name(row)->clear();
        Type(Name(row), name);
        Address(row)->clear();
        Type(Address(row), address);
        if (Box(row)->isChecked() != checked) {
            ClickCheckBox(Box(row));
        }
    }

    TForm1 dialog;
};

TEST_F(TForm1Test, ShowsRegisteredPeersCheckedInTheFirstRows) {
    dialog.LoadPeers(Peers({{"太郎", "192.168.0.2"}, {"花子", "host"}, {"", ""}}));
    const std::vector<std::tuple<bool, QString, QString>> rows{{true, "太郎", "192.168.0.2"},
                                                               {true, "花子", "host"},
                                                               {true, "", ""},
                                                               {false, "", ""},
                                                               {false, "", ""}};
    for (int row = 1; row <= 5; ++row) {
        const auto& [checked, name, address] = rows[static_cast<size_t>(row - 1)];
        EXPECT_EQ(Box(row)->isChecked(), checked) << row;
        EXPECT_EQ(Name(row)->text(), name) << row;
        EXPECT_EQ(Address(row)->text(), address) << row;
    }
}

TEST_F(TForm1Test, TextsBeyondTheCountAreNotShown) {
    PeerTable peers = Peers({{"太郎", "a"}});
    peers.PeerName[1] = "old";
    peers.PeerAddress[1] = "old-address";
    dialog.LoadPeers(peers);
    EXPECT_FALSE(Box(2)->isChecked());
    EXPECT_TRUE(Name(2)->text().isEmpty());
    EXPECT_TRUE(Address(2)->text().isEmpty());
}

struct Row {
    QString name;
    QString address;
    bool checked;
};

struct TakeCase {
    const char* what;
    std::vector<Row> rows; // rows 1 to 5
    PeerTable expected;
};

void PrintTo(const TakeCase& c, std::ostream* os) {
    *os << c.what;
}

class TakenRows : public TForm1Test, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(TakenRows, AreTheCheckedRowsInOrderWithoutGaps) {
    // Start from a full table so that leftovers of the loaded peers would show.
    dialog.LoadPeers(Peers({{"1", "a1"}, {"2", "a2"}, {"3", "a3"}, {"4", "a4"}, {"5", "a5"}}));
    for (int row = 1; row <= 5; ++row) {
        const Row& r = GetParam().rows[static_cast<size_t>(row - 1)];
        FillRow(row, r.name, r.address, r.checked);
    }
    const PeerTable taken = dialog.TakenPeers();
    const PeerTable& expected = GetParam().expected;
    ASSERT_EQ(taken.PeerCount, expected.PeerCount);
    for (int slot = 0; slot < expected.PeerCount; ++slot) {
        EXPECT_EQ(taken.PeerName[slot], expected.PeerName[slot]) << slot;
        EXPECT_EQ(taken.PeerAddress[slot], expected.PeerAddress[slot]) << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registration, TakenRows,
    ::testing::Values(TakeCase{"rows 2 and 4",
                               {{"a", "1.1.1.1", false},
                                {"太郎", "10.0.0.2", true},
                                {"c", "3.3.3.3", false},
                                {"花子", "10.0.0.4", true},
                                {"e", "5.5.5.5", false}},
                               Peers({{"太郎", "10.0.0.2"}, {"花子", "10.0.0.4"}})},
                      TakeCase{"none checked",
                               {{"a", "1", false},
                                {"b", "2", false},
                                {"", "", false},
                                {"", "", false},
                                {"e", "5", false}},
                               Peers({})},
                      TakeCase{"checked empty row is taken, filled unchecked row is dropped",
                               {{"", "", true},
                                {"b", "2", false},
                                {"", "", false},
                                {"", "", false},
                                {" d ", "４", true}},
                               Peers({{"", ""}, {" d ", "４"}})},
                      TakeCase{
                          "all five",
                          {{"a", "1", true},
                           {"b", "2", true},
                           {"c", "3", true},
                           {"d", "4", true},
                           {"e", "5", true}},
                          Peers({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}})}));

TEST_F(TForm1Test, TakenRowsReopenInTheFirstRows) {
    FillRow(2, "太郎", "10.0.0.2", true);
    FillRow(4, "花子", "10.0.0.4", true);
    TForm1 reopened;
    reopened.LoadPeers(dialog.TakenPeers());
    const auto* name1 = reopened.findChild<QLineEdit*>("Edit1");
    const auto* name2 = reopened.findChild<QLineEdit*>("Edit3");
    EXPECT_EQ(name1->text(), "太郎");
    EXPECT_EQ(name2->text(), "花子");
    EXPECT_TRUE(reopened.findChild<QCheckBox*>("CheckBox2")->isChecked());
    EXPECT_FALSE(reopened.findChild<QCheckBox*>("CheckBox3")->isChecked());
}

// Runs AskPeers with the action applied once the modal dialog is up.
std::optional<PeerTable> AskWith(TForm1& dialog, const std::function<void()>& action) {
    QTimer::singleShot(0, &dialog, action);
    return dialog.AskPeers();
}

TEST_F(TForm1Test, OkGivesTheTakenRowsAndEveryOtherEndGivesNothing) {
    dialog.LoadPeers(Peers({{"太郎", "10.0.0.2"}}));
    FillRow(2, "花子", "10.0.0.3", true);

    EXPECT_FALSE(AskWith(dialog, [&] { QTest::mouseClick(Button(2), Qt::LeftButton); }));
    EXPECT_EQ(dialog.result(), sonorite::DialogResultNo);

    EXPECT_FALSE(AskWith(dialog, [&] { dialog.close(); }));
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    const auto taken = AskWith(dialog, [&] { QTest::mouseClick(Button(1), Qt::LeftButton); });
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->PeerCount, 2);
    EXPECT_EQ(taken->PeerName[1], "花子");
}

TEST_F(TForm1Test, NeitherEnterNorEscapeClosesItFromAField) {
    dialog.show();
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        for (QWidget* field : std::initializer_list<QWidget*>{Name(1), Address(3), Box(5)}) {
            field->setFocus();
            QTest::keyClick(field, static_cast<Qt::Key>(key));
            ASSERT_TRUE(dialog.isVisible()) << key << ' ' << field->objectName().toStdString();
        }
    }
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(TForm1Test, EnterPressesTheFocusedButton) {
    dialog.show();
    Button(2)->setFocus();
    QTest::keyClick(Button(2), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), sonorite::DialogResultNo);
}

TEST_F(TForm1Test, TabWalksButtonsThenFieldsThenBoxes) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QStringList order{dialog.focusWidget()->objectName()};
    for (int i = 0; i < 17; ++i) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        order << dialog.focusWidget()->objectName();
    }
    EXPECT_EQ(order.join(' ').toStdString(),
              "Button1 Button2 Edit1 Edit2 Edit3 Edit4 Edit5 Edit6 Edit7 Edit8 "
              "Edit9 Edit10 CheckBox1 CheckBox2 CheckBox3 CheckBox4 CheckBox5 "
              "Button1");
}

TEST_F(TForm1Test, ConversionTouchesEveryAddressFieldAndNoName) {
    const std::vector<Row> rows{{"１号", "１９２．１６８．０．１", true},
                                {"２", "192.168.0.2", false},
                                {"", "ｈｏｓｔ３", false},
                                {"４．", "１２abc。", true},
                                {"", "", false}};
    for (int row = 1; row <= 5; ++row) {
        const Row& r = rows[static_cast<size_t>(row - 1)];
        FillRow(row, r.name, r.address, r.checked);
    }
    QTest::mouseClick(dialog.findChild<QLabel*>("Label3"), Qt::LeftButton);

    const std::vector<QString> addresses{"192.168.0.1", "192.168.0.2", "ｈｏｓｔ3", "12abc。", ""};
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(Address(row)->text(), addresses[static_cast<size_t>(row - 1)]) << row;
        EXPECT_EQ(Name(row)->text(), rows[static_cast<size_t>(row - 1)].name) << row;
        EXPECT_EQ(Box(row)->isChecked(), rows[static_cast<size_t>(row - 1)].checked) << row;
    }
    EXPECT_EQ(dialog.result(), 0);
}

TEST(TForm1Place, IsCentredOnTheScreenNotOnItsOwner) {
    QWidget owner;
    owner.setGeometry(10, 10, 200, 150);
    owner.show();
    TForm1 dialog(&owner);
    dialog.show();
    // The frame may not be known before the window is shown, so it may be off by its width.
    const QSize frame = dialog.frameGeometry().size() - dialog.size();
    const QPoint offset = dialog.geometry().center() - owner.screen()->geometry().center();
    EXPECT_LE(std::abs(offset.x()), frame.width()) << offset.x();
    EXPECT_LE(std::abs(offset.y()), frame.height()) << offset.y();
}

TEST_F(TForm1Test, ColoursReachLabelsBoxesFieldsAndTheCommandButNotTheButtons) {
    const QColor background(0x10, 0x20, 0x30);
    const QColor text(0xF0, 0xE0, 0xD0);
    const QColor command(0x00, 0xC0, 0x40);
    const QColor buttonText = Button(1)->palette().color(QPalette::ButtonText);
    dialog.SetColors(background, text, command);

    EXPECT_EQ(dialog.palette().color(QPalette::Window), background);
    EXPECT_EQ(dialog.findChild<QLabel*>("Label1")->palette().color(QPalette::WindowText), text);
    EXPECT_EQ(Box(4)->palette().color(QPalette::WindowText), text);
    EXPECT_EQ(Address(5)->palette().color(QPalette::Text), text);
    EXPECT_EQ(dialog.findChild<QLabel*>("Label3")->palette().color(QPalette::WindowText), command);
    EXPECT_EQ(Button(2)->palette().color(QPalette::ButtonText), buttonText);
}

} // namespace

namespace {

TEST_F(TForm1Test, FieldsHaveNoLengthLimit) {
    const QString text(40000, QLatin1Char('1'));
    for (int n = 1; n <= 10; ++n) {
        Edit(n)->setText(text);
        EXPECT_EQ(Edit(n)->text().size(), text.size()) << n;
    }
}

} // namespace
