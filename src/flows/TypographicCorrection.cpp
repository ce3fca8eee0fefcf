#include "flows/TypographicCorrection.h"

#include <QStringView>
#include <algorithm>
#include <vector>

namespace quill {

namespace {

bool isOneOf(QChar c, QStringView set) {
    return set.contains(c);
}

/// Whether the letter at `index` of `text` begins a sentence: the text's start, or after a full stop,
/// question or exclamation mark and at least one space.
bool beginsSentence(const QString& text, qsizetype index) {
    qsizetype before = index;
    while (before > 0 && text[before - 1].isSpace()) {
        before -= 1;
    }
    if (before == 0) {
        return true;
    }
    return before < index && isOneOf(text[before - 1], u".!?");
}

/// The lengths of the typed runs that the shown character at `index` may stand for (none: no match).
std::vector<qsizetype> typedRunsFor(const QString& shown, qsizetype index, QStringView rest) {
    std::vector<qsizetype> runs;
    if (rest.isEmpty()) {
        return runs;
    }
    const QChar s = shown[index];
    const QChar t = rest.front();
    if (s == t) {
        runs.push_back(1);
    }
    if (t == u'\'' && isOneOf(s, u"\u2018\u2019\u201A\u201B")) {
        runs.push_back(1);
    }
    if (t == u'"' && isOneOf(s, u"\u201C\u201D\u201E\u201F\u00AB\u00BB")) {
        runs.push_back(1);
    }
    if (isOneOf(s, u"\u2013\u2014")) {
        if (rest.startsWith(u"--")) {
            runs.push_back(2);
        }
        if (t == u'-') {
            runs.push_back(1);
        }
    }
    if (s == u'\u2026' && rest.startsWith(u"...")) {
        runs.push_back(3);
    }
    const struct {
        QChar sign;
        QStringView fraction;
    } fractions[] = {{u'\u00BD', u"1/2"}, {u'\u00BC', u"1/4"}, {u'\u00BE', u"3/4"}};
    for (const auto& f : fractions) {
        if (s == f.sign && rest.startsWith(f.fraction)) {
            runs.push_back(f.fraction.size());
        }
    }
    if (s.isUpper() && t.isLower() && s.toLower() == t && beginsSentence(shown, index)) {
        runs.push_back(1);
    }
    return runs;
}

} // namespace

bool isTypographicCorrectionOf(const QString& shown, const QString& typed) {
    if (shown == typed) {
        return true;
    }
    // Which typed positions each shown position can stand at; a dash may stand for one typed character
    // or two, so more than one can be open at a time.
    std::vector<qsizetype> positions{0};
    for (qsizetype index = 0; index < shown.size() && !positions.empty(); ++index) {
        std::vector<qsizetype> next;
        for (const qsizetype at : positions) {
            for (const qsizetype run : typedRunsFor(shown, index, QStringView(typed).mid(at))) {
                next.push_back(at + run);
            }
        }
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        positions = std::move(next);
    }
    return std::find(positions.begin(), positions.end(), typed.size()) != positions.end();
}

} // namespace quill
