// Every character the user interface can show is drawn by the fonts the views ask for or by the fallbacks
// the machine offers: no empty boxes. The texts are the string literals of the sources (toasts, menus,
// prompts, logo bubbles, onboarding, tutorial, settings, error messages …), so a text added anywhere is
// checked without being listed here.
#include "core/resources/AppResources.h"
#include "diagnostics/Logger.h"
#include "ui/kit/Fonts.h"
#include "ui/menu/BundledFonts.h"

#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace quill {
namespace {

/// The folders whose texts reach the screen; the pinyin tables and the platform backends show nothing.
const QStringList kFolders{
    QStringLiteral("ui"),          QStringLiteral("app"),         QStringLiteral("flows"),
    QStringLiteral("replacement"), QStringLiteral("translation"), QStringLiteral("presets"),
    QStringLiteral("settings"),    QStringLiteral("history"),     QStringLiteral("providers"),
    QStringLiteral("diagnostics"), QStringLiteral("input")};

void appendUtf8(QByteArray& bytes, char32_t code) {
    bytes += QString::fromUcs4(&code, 1).toUtf8();
}

/// The text of a C++ string literal's body (between the quotes), escapes resolved.
QString decodeLiteral(const QByteArray& body) {
    QByteArray bytes;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\\' || i + 1 >= body.size()) {
            bytes += c;
            continue;
        }
        const char e = body[++i];
        auto hex = [&](int digits) {
            const auto value = body.mid(i + 1, digits).toUInt(nullptr, 16);
            i += digits;
            return value;
        };
        switch (e) {
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case 'u':
            appendUtf8(bytes, hex(4));
            break;
        case 'U':
            appendUtf8(bytes, hex(8));
            break;
        case 'x':
            bytes += static_cast<char>(hex(2));
            break;
        default:
            bytes += e;
            break; // quotes, backslash; octal escapes do not occur in the texts
        }
    }
    return QString::fromUtf8(bytes);
}

/// The ordinary string literals of a C++ source (comments, character literals and raw strings skipped).
QStringList literals(const QByteArray& source) {
    QStringList found;
    qsizetype i = 0;
    const qsizetype n = source.size();
    while (i < n) {
        const char c = source[i];
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            i = source.indexOf('\n', i);
            i = i < 0 ? n : i;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            i = source.indexOf("*/", i + 2);
            i = i < 0 ? n : i + 2;
        } else if (c == 'R' && i + 1 < n && source[i + 1] == '"') {
            const qsizetype open = source.indexOf('(', i);
            const QByteArray close = ')' + source.mid(i + 2, open - i - 2) + '"';
            i = source.indexOf(close, open);
            i = i < 0 ? n : i + close.size();
        } else if (c == '\'' || c == '"') {
            qsizetype j = i + 1;
            while (j < n && source[j] != c) {
                j += source[j] == '\\' ? 2 : 1;
            }
            if (c == '"') {
                found << decodeLiteral(source.mid(i + 1, j - i - 1));
            }
            i = j + 1;
        } else {
            ++i;
        }
    }
    return found;
}

/// The user-perceived characters of the texts that draw something (not spaces, controls or formats).
QSet<QString> visibleGraphemes() {
    QSet<QString> graphemes;
    for (const QString& folder : kFolders) {
        QDirIterator files(QStringLiteral(QUILL_SOURCE_DIR "/src/") + folder,
                           {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
                continue;
            }
            const QByteArray source = file.readAll();
            if (!source.contains("#include")) {
                continue;
            }
            for (const QString& text : literals(source)) {
                QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
                qsizetype start = 0;
                while (finder.toNextBoundary() >= 0) {
                    const QString grapheme = text.mid(start, finder.position() - start);
                    start = finder.position();
                    const char32_t first = grapheme.toUcs4().value(0);
                    if (first < 0x80 && !QChar::isPrint(first)) {
                        continue;
                    }
                    if (!QChar::isSpace(first) && QChar::category(first) != QChar::Other_Control &&
                        QChar::category(first) != QChar::Other_Format) {
                        graphemes.insert(grapheme);
                    }
                }
            }
        }
    }
    return graphemes;
}

/// Whether `font`, with the fallbacks the machine's font configuration gives it, draws every glyph of
/// `grapheme`.
bool draws(const QFont& font, const QString& grapheme) {
    QTextLayout layout(grapheme, font);
    layout.beginLayout();
    (void)layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    if (runs.isEmpty()) {
        return false;
    }
    for (const QGlyphRun& run : runs) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(GlyphCoverageTest, EveryShownCharacterHasAGlyphInEachFontTheViewsUse) {
    // The application's own family comes from the files the build ships, registered as at launch.
    const AppResources built(QStringLiteral(QUILL_BUILD_RESOURCE_DIR), QString(), false);
    ASSERT_EQ(bundled_fonts::registerAll(built, Logger::shared()), bundled_fonts::names().size())
        << "the build's fonts are missing from " << QUILL_BUILD_RESOURCE_DIR;

    const QSet<QString> graphemes = visibleGraphemes();
    ASSERT_GT(graphemes.size(), 500) << "the source scan found too few texts";
    // The logo's bubbles have emoji: the colour emoji font must stand behind every family.
    ASSERT_TRUE(graphemes.contains(QStringLiteral("🚀"))) << "the logo's bubbles were not scanned";

    const std::pair<const char*, QFont> families[] = {
        {"brand", fonts::brand(13)},
        {"brand bold", fonts::brand(13, QFont::Bold)},
        {"system", fonts::system(13)},
        {"monospaced", fonts::monospaced(13)},
    };
    for (const auto& [name, font] : families) {
        QStringList missing;
        for (const QString& grapheme : graphemes) {
            if (!draws(font, grapheme)) {
                QString codes;
                for (const char32_t code : grapheme.toUcs4()) {
                    codes += QStringLiteral(" U+%1")
                                 .arg(static_cast<uint>(code), 4, 16, QLatin1Char('0'))
                                 .toUpper();
                }
                missing << grapheme + QStringLiteral(" (") + codes.trimmed() + QStringLiteral(")");
            }
        }
        missing.sort();
        EXPECT_TRUE(missing.isEmpty())
            << name << " (" << QFontInfo(font).family().toStdString()
            << ") cannot draw: " << missing.join(QStringLiteral(", ")).toStdString();
    }
}

} // namespace
} // namespace quill
