#include "gui/NarrationDialog.h"

#include "tests/gui/UserInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using sonorite::AskNarration;
using sonorite::NarrationDialog;

namespace {

// Runs AskNarration and lets the user act on the dialog once it is up.
std::optional<QString> AskWith(const std::function<void(NarrationDialog&)>& user) {
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<NarrationDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        user(*dialog);
    });
    return AskNarration(nullptr);
}

QLineEdit* Field(NarrationDialog& dialog) {
    return dialog.findChild<QLineEdit*>();
}

QPushButton* ButtonCaptioned(NarrationDialog& dialog, const QString& caption) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == caption) {
            return button;
        }
    }
    return nullptr;
}

TEST(Narration, EnterConfirmsWhatWasTyped) {
    const auto typed = AskWith([](NarrationDialog& dialog) {
        EXPECT_TRUE(Field(dialog)->text().isEmpty());
        Type(Field(dialog), "昔々 ");
        QTest::keyClick(Field(dialog), Qt::Key_Return);
    });
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed, "昔々 ");
}

TEST(Narration, AnEmptyEntryConfirmedIsStillAnEntry) {
    const auto typed = AskWith([](NarrationDialog& dialog) {
        QTest::mouseClick(ButtonCaptioned(dialog, "OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(typed);
    EXPECT_TRUE(typed->isEmpty());
}

TEST(Narration, EscapeCancelAndCloseGiveNothing) {
    const std::vector<std::function<void(NarrationDialog&)>> endings{
        [](NarrationDialog& dialog) { QTest::keyClick(Field(dialog), Qt::Key_Escape); },
        [](NarrationDialog& dialog) {
            QTest::mouseClick(ButtonCaptioned(dialog, "キャンセル"), Qt::LeftButton);
        },
        [](NarrationDialog& dialog) { dialog.close(); }};
    for (const auto& ending : endings) {
        EXPECT_FALSE(AskWith([&](NarrationDialog& dialog) {
            Type(Field(dialog), "text");
            ending(dialog);
        }));
    }
}

TEST(Narration, TakesAtMost255Characters) {
    NarrationDialog dialog;
    Type(Field(dialog), QString(300, u'あ'));
    EXPECT_EQ(dialog.Text(), QString(255, u'あ'));
    // Pasted text is cut the same way.
    Field(dialog)->clear();
    Field(dialog)->insert(QString(256, u'x'));
    EXPECT_EQ(dialog.Text().size(), 255);
}

} // namespace
