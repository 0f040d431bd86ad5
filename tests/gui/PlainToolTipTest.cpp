#include "gui/PlainToolTip.h"

#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

// What a tool tip shows: Qt renders one that looks like markup as rich text.
QString Shown(const QString& toolTip) {
    return Qt::mightBeRichText(toolTip) ? QTextDocumentFragment::fromHtml(toolTip).toPlainText()
                                        : toolTip;
}

TEST(PlainToolTip, ShowsTheTextAsItStands) {
    for (const QString& text :
         {QStringLiteral("<b>太郎</b>"), QStringLiteral("a & b &amp; c"),
          QStringLiteral("<p>router said <i>no</i>"), QStringLiteral("plain words")}) {
        EXPECT_EQ(Shown(sonorite::PlainToolTip(text)), text) << text.toStdString();
    }
}

TEST(PlainToolTip, NoTextNoTip) {
    EXPECT_TRUE(sonorite::PlainToolTip(QString()).isEmpty());
}

} // namespace
