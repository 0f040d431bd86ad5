#include "gui/DesignFont.h"

#include <QFontDatabase>

namespace sonorite {

const QStringList& DesignFamilies() {
    static const QStringList families{QStringLiteral("ＭＳ Ｐゴシック"),
                                      QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"),
                                      QStringLiteral("IPAGothic"),
                                      QStringLiteral("Noto Sans CJK JP")};
    return families;
}

QStringList FamiliesToRequest(const QStringList& wanted, const QStringList& installed) {
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            return {family};
        }
    }
    return wanted;
}

QFont DesignFont(int pixelHeight, bool bold) {
    static const QStringList families =
        FamiliesToRequest(DesignFamilies(), QFontDatabase::families());
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace sonorite
