#include "core/text/KnownSecrets.h"
#include "diagnostics/redaction/RedactionRules.h"

#include <optional>

namespace quill::redaction {

namespace {

// A PEM marker line ("-----BEGIN <label>-----" or END) whose label names a private key, found in the
// folded text from `from`: its start and end, or nothing.
struct Marker {
    qsizetype start;
    qsizetype end;
};
std::optional<Marker> privateKeyMarker(QStringView folded, QStringView word, qsizetype from) {
    constexpr qsizetype kLongestLabel = 40;
    for (qsizetype at = folded.indexOf(word, from); at >= 0; at = folded.indexOf(word, at + 1)) {
        const qsizetype labelStart = at + word.size();
        const qsizetype close = folded.indexOf(u"-----", labelStart);
        if (close < 0) {
            return std::nullopt;
        }
        const QStringView label = folded.sliced(labelStart, close - labelStart);
        if (label.size() <= kLongestLabel && label.contains(u"private key") && !label.contains(u'\n')) {
            return Marker{at, close + 5};
        }
    }
    return std::nullopt;
}

} // namespace

// Private key blocks, BEGIN line to END line, also across entries (`continuation`): "***".
void maskPrivateKeys(QString& s, LogRedaction::Continuation& continuation) {
    // Both markers begin with five dashes: a line without them is no marker line and needs no folding.
    if (findAscii(s, QLatin1StringView("-----"), 0) < 0) {
        if (continuation.privateKeyEntries > 0) {
            if (++continuation.privateKeyEntries > LogRedaction::kMaximumPrivateKeyEntries) {
                continuation.privateKeyEntries = 0;
                return;
            }
            s = QString::fromLatin1(kMask);
        }
        return;
    }
    const QString folded = foldAscii(s);
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    if (continuation.privateKeyEntries > 0) {
        const auto end = privateKeyMarker(folded, u"-----end ", 0);
        if (!end) {
            if (++continuation.privateKeyEntries > LogRedaction::kMaximumPrivateKeyEntries) {
                continuation.privateKeyEntries = 0;
                return;
            }
            s = QString::fromLatin1(kMask);
            return;
        }
        continuation.privateKeyEntries = 0;
        out += QLatin1String(kMask);
        copied = at = end->end;
    }
    while (const auto begin = privateKeyMarker(folded, u"-----begin ", at)) {
        out += QStringView(s).sliced(copied, begin->start - copied);
        out += QLatin1String(kMask);
        const auto end = privateKeyMarker(folded, u"-----end ", begin->end);
        if (!end) {
            continuation.privateKeyEntries = 1;
            s = out;
            return;
        }
        copied = at = end->end;
    }
    if (copied > 0) {
        out += QStringView(s).sliced(copied);
        s = out;
    }
}

// Secrets the process holds, masked wherever they appear.
void maskKnownSecrets(QString& s) {
    for (const auto& secret : KnownSecrets::values()) {
        s.replace(secret, QLatin1String(kMask));
    }
}

} // namespace quill::redaction
