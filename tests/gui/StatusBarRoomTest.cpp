// The status bar's width shared between the report and the permanent pieces: the report keeps a
// third, the pieces are served in their order, a cut piece keeps its first two characters.

#include "gui/StatusBarRoom.h"

#include "gui/ElidedLabel.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

namespace {

// A window of the design's width with a report and three pieces, as the program's status bar.
class Bar {
public:
    explicit Bar(int width) {
        window_.resize(width, 200);
        report_ = new sonorite::ElidedLabel(window_.statusBar());
        report_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        report_->setText(QStringLiteral("送信の結果がここに出ます。長い報告は途中で省かれます。"));
        window_.statusBar()->addWidget(report_, 1);
        QList<sonorite::ElidedLabel*> pieces;
        for (auto*& piece : pieces_) {
            piece = new sonorite::ElidedLabel(window_.statusBar());
            window_.statusBar()->addPermanentWidget(piece);
            pieces.append(piece);
        }
        new sonorite::StatusBarRoom(window_.statusBar(), report_, pieces);
    }

    void SetTexts(const QString& first, const QString& second, const QString& third) {
        Piece(0).setText(first);
        Piece(1).setText(second);
        Piece(2).setText(third);
    }

    void Show() {
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    QMainWindow& Window() { return window_; }
    sonorite::ElidedLabel& Report() { return *report_; }
    sonorite::ElidedLabel& Piece(int i) { return *pieces_.at(static_cast<size_t>(i)); }
    int BarWidth() { return window_.statusBar()->width(); }

    // What the piece shows, as drawn.
    bool Whole(int i) { return Piece(i).ShownText() == Piece(i).text(); }
    bool KeepsItsStart(int i) { return Piece(i).ShownText().startsWith(Piece(i).text().left(2)); }

private:
    QMainWindow window_;
    sonorite::ElidedLabel* report_ = nullptr;
    std::array<sonorite::ElidedLabel*, 3> pieces_{};
};

const QString kShort = QStringLiteral("汎用");
const QString kMiddle = QStringLiteral("●ＩＰｖ６：外からは届きません");
const QString kLong = QStringLiteral("登録したアドレスからのみ受信　未登録のアドレスから12件を拒否"
                                     "（2001:db8:aaaa:bbbb:cccc:dddd:eeee:ff01）");

TEST(StatusBarRoom, ShortPiecesAreWholeAndTheReportHasTheRest) {
    Bar bar(585);
    bar.SetTexts(kShort, kShort, kShort);
    bar.Show();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bar.Whole(i)) << i;
    }
    EXPECT_GT(bar.Report().width(), bar.BarWidth() / 2);
}

TEST(StatusBarRoom, PiecesAreServedInTheirOrderAndTheReportKeepsAThird) {
    struct Case {
        const char* name;
        QString texts[3];
        bool whole[3];
    };
    const Case cases[] = {
        // A text of two characters is whole at its least.
        {"long last", {kMiddle, kShort, kLong}, {true, true, false}},
        {"long first", {kLong, kMiddle, kShort}, {false, false, true}},
        {"long middle", {kMiddle, kLong, kShort}, {true, false, true}},
        {"two long", {kMiddle, kLong, kLong}, {true, false, false}},
    };
    for (const Case& c : cases) {
        Bar bar(585);
        bar.SetTexts(c.texts[0], c.texts[1], c.texts[2]);
        bar.Show();
        EXPECT_EQ(bar.Window().width(), 585) << c.name;
        EXPECT_GE(bar.Report().width(), bar.BarWidth() / 3) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(bar.KeepsItsStart(i)) << c.name << " piece " << i;
            EXPECT_EQ(bar.Whole(i), c.whole[i]) << c.name << " piece " << i;
        }
    }
}

TEST(StatusBarRoom, APieceThatGrowsOrHidesLaterIsSharedAgain) {
    Bar bar(585);
    bar.SetTexts(kShort, kMiddle, kShort);
    bar.Show();
    ASSERT_TRUE(bar.Whole(1));

    bar.Piece(0).setText(kLong); // the first piece's report grows while the program runs
    Bar::Settle();
    EXPECT_GE(bar.Report().width(), bar.BarWidth() / 3);
    EXPECT_FALSE(bar.Whole(0));
    EXPECT_TRUE(bar.KeepsItsStart(1));
    EXPECT_TRUE(bar.KeepsItsStart(2));

    bar.Piece(0).hide(); // its room goes to the others
    Bar::Settle();
    EXPECT_TRUE(bar.Whole(1));
    EXPECT_TRUE(bar.Whole(2));
}

TEST(StatusBarRoom, AWiderBarShowsEveryPieceWhole) {
    Bar bar(585);
    bar.SetTexts(kMiddle, kLong, kShort);
    bar.Show();
    ASSERT_FALSE(bar.Whole(1));
    bar.Window().resize(1400, 200);
    Bar::Settle();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(bar.Whole(i)) << i;
    }
    EXPECT_GE(bar.Report().width(), bar.BarWidth() / 3);
}

// The label draws the longest start that fits with "…", measured as it is drawn.
TEST(ElidedLabel, ShowsTheLongestStartThatFits) {
    const QFontMetrics metrics(QApplication::font());
    const QString text = QStringLiteral("汎用ダイスボット");
    const int whole = metrics.horizontalAdvance(text);
    EXPECT_EQ(sonorite::ElidedLabel::Elide(text, metrics, whole), text);
    const int start = metrics.horizontalAdvance(QStringLiteral("汎用…"));
    EXPECT_EQ(sonorite::ElidedLabel::Elide(text, metrics, start), QStringLiteral("汎用…"));
    EXPECT_EQ(sonorite::ElidedLabel::Elide(text, metrics, start - 1), QStringLiteral("汎…"));
    EXPECT_EQ(sonorite::ElidedLabel::Elide(text, metrics, 0), QStringLiteral("…"));
    // A character outside the basic plane is never split.
    const QString wide = QStringLiteral("𠮷野家の牛丼");
    const QString shown = sonorite::ElidedLabel::Elide(
        wide, metrics, metrics.horizontalAdvance(QStringLiteral("𠮷…")));
    EXPECT_TRUE(shown == QStringLiteral("𠮷…") || shown == QStringLiteral("…"))
        << shown.toStdString();
}

} // namespace
