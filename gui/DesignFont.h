#pragma once

#include <QFont>
#include <QStringList>

namespace sonorite {

// The window font: ＭＳ Ｐゴシック where it exists, otherwise the Japanese Gothic fonts Debian
// has. Without them fontconfig would render Latin text in DejaVu Sans. Call it with the
// application object alive: the first call looks the families up in the font database.
QFont DesignFont(int pixelHeight, bool bold);

// The design's families in order of preference.
const QStringList& DesignFamilies();

// The first of `wanted` that `installed` holds (case aside), as the only family; all of `wanted`
// when it holds none, for fontconfig to match. A font with one family present is loaded directly;
// every further family would cost a fontconfig fallback search each time a size or weight is
// loaded, and a missing first family one more.
QStringList FamiliesToRequest(const QStringList& wanted, const QStringList& installed);

} // namespace sonorite
