#include "gui/ApplicationLook.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A 4 x 4 opaque PNG, colour #c81e1e.
const char kRedPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x04\x08\x06\x00\x00\x00\xa9\xf1\x9e\x7e\x00\x00\x00\x15\x49\x44\x41\x54\x08\xd7\x63"
    "\x3c\x21\x27\xf7\x9f\x01\x09\x30\x31\xa0\x01\xc2\x02\x00\x84\xc6\x02\x0b\x48\x37\x3a\x8f"
    "\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(PngIcon, ReadsAPngAndGivesANullIconForAnythingElse) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray png(kRedPng, sizeof kRedPng - 1);
    Write(folder.filePath("icon.png"), png);
    const QIcon icon = sonorite::PngIcon(folder.filePath("icon.png"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(4, 4)});
    EXPECT_EQ(icon.pixmap(4, 4).toImage().pixel(1, 1), qRgb(0xc8, 0x1e, 0x1e));

    Write(folder.filePath("cut.png"), png.left(40));                   // ends inside its data
    Write(folder.filePath("text.png"), "\x89PNG\r\n\x1a\nnot really"); // a signature, no image
    Write(folder.filePath("bitmap.png"), QByteArray("BM") + QByteArray(60, '\0')); // not a PNG
    for (const char* name : {"cut.png", "text.png", "bitmap.png", "missing.png"}) {
        EXPECT_TRUE(sonorite::PngIcon(folder.filePath(name)).isNull()) << name;
    }
}

} // namespace
