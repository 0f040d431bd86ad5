/*
 * Checks the conversion between TColor numbers and QColor in both directions. Plain numbers are
 * compared channel by channel, clNone is paired with an invalid QColor, and system colours are
 * looked up in the application palette. The palette belongs to QGuiApplication, so the fixture has
 * one in place before the first test runs.
 */
#include "settings/ColorQt.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

namespace sonorite {
namespace {

class ColorQtTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static storage, because QGuiApplication keeps referring to argc and argv for as long as
        // it lives.
        static int argc = 1;
        static char name[] = "environment_qt_test";
        static char* argv[] = {name, nullptr};
        // If an application already exists, app_ stays null and the teardown deletes nothing.
        if (QGuiApplication::instance() == nullptr) {
            app_ = new QGuiApplication(argc, argv);
        }
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    static inline QGuiApplication* app_ = nullptr;
};

TEST_F(ColorQtTest, RgbValuesAreBlueGreenRed) {
    EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
    // The lowest byte is red: 0x00DDDDFC splits into red FC, green DD and blue DD.
    EXPECT_EQ(ToQColor(0x00DDDDFC), QColor(0xFC, 0xDD, 0xDD));
    EXPECT_EQ(ToQColor(0x02123456), QColor(0x56, 0x34, 0x12)); // only the low 24 bits paint
    for (TColor color : {clBlack, clWhite, clPurple, TColor(0x00DDDDFC), TColor(0x00123456)}) {
        EXPECT_EQ(FromQColor(ToQColor(color)), color);
    }
}

TEST_F(ColorQtTest, NoColourIsInvalidBothWays) {
    EXPECT_FALSE(ToQColor(clNone).isValid());
    EXPECT_EQ(FromQColor(QColor()), clNone);
}

TEST_F(ColorQtTest, SystemColoursFollowTheApplicationPalette) {
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    palette.setColor(QPalette::Button, QColor(4, 5, 6));
    palette.setColor(QPalette::Highlight, QColor(7, 8, 9));
    palette.setColor(QPalette::Base, QColor(10, 11, 12));
    palette.setColor(QPalette::ToolTipBase, QColor(13, 14, 15));
    QGuiApplication::setPalette(palette);
    EXPECT_EQ(ToQColor(clWindowText), QColor(1, 2, 3));
    EXPECT_EQ(ToQColor(clBtnFace), QColor(4, 5, 6));
    EXPECT_EQ(ToQColor(clHighlight), QColor(7, 8, 9));
    EXPECT_EQ(ToQColor(clWindow), QColor(10, 11, 12));
    EXPECT_EQ(ToQColor(clInfoBk), QColor(13, 14, 15));
    // The way back gives the plain number 3 * 65536 + 2 * 256 + 1, not clWindowText again.
    EXPECT_EQ(FromQColor(ToQColor(clWindowText)), 0x030201);
}

TEST_F(ColorQtTest, EverySystemColourIsAValidColour) {
    for (int n = 0; n < kSystemColorCount; ++n) {
        EXPECT_TRUE(ToQColor(SystemColor(n)).isValid()) << n;
    }
    // The first number past the table still gives a valid colour, black.
    EXPECT_EQ(ToQColor(SystemColor(kSystemColorCount)), QColor(0, 0, 0));
}

} // namespace
} // namespace sonorite
