#include "platform/x11/DesktopFontName.h"

#include <QStringList>

namespace quill::x11 {

namespace {

// Words of a description that name a style, weight, stretch or variant rather than the family.
bool isStyleWord(const QString& word) {
    static const QStringList words = {
        QStringLiteral("normal"),          QStringLiteral("roman"),       QStringLiteral("oblique"),
        QStringLiteral("italic"),          QStringLiteral("small-caps"),  QStringLiteral("thin"),
        QStringLiteral("ultra-light"),     QStringLiteral("extra-light"), QStringLiteral("light"),
        QStringLiteral("semi-light"),      QStringLiteral("demi-light"),  QStringLiteral("book"),
        QStringLiteral("regular"),         QStringLiteral("medium"),      QStringLiteral("semi-bold"),
        QStringLiteral("demi-bold"),       QStringLiteral("bold"),        QStringLiteral("ultra-bold"),
        QStringLiteral("extra-bold"),      QStringLiteral("heavy"),       QStringLiteral("black"),
        QStringLiteral("ultra-heavy"),     QStringLiteral("extra-heavy"), QStringLiteral("ultra-condensed"),
        QStringLiteral("extra-condensed"), QStringLiteral("condensed"),   QStringLiteral("semi-condensed"),
        QStringLiteral("semi-expanded"),   QStringLiteral("expanded"),    QStringLiteral("extra-expanded"),
        QStringLiteral("ultra-expanded")};
    return words.contains(word, Qt::CaseInsensitive);
}

} // namespace

std::optional<DesktopFontName> DesktopFontName::parse(const QString& text) {
    QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return std::nullopt;
    }
    QString sizeWord = words.takeLast();
    DesktopFontName name;
    if (sizeWord.endsWith(QStringLiteral("px"))) {
        name.pixels = true;
        sizeWord.chop(2);
    }
    bool ok = false;
    name.size = sizeWord.toDouble(&ok);
    if (!ok || !(name.size > 0.0) || name.size > 1000.0) {
        return std::nullopt;
    }
    while (!words.isEmpty() && isStyleWord(words.last())) {
        words.removeLast();
    }
    name.family = words.join(QLatin1Char(' '));
    if (name.family.endsWith(QLatin1Char(','))) {
        name.family.chop(1);
    }
    // A list of families: the first is the one asked for.
    name.family = name.family.section(QLatin1Char(','), 0, 0).trimmed();
    return name;
}

} // namespace quill::x11
