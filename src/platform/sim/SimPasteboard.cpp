/*
 * Holds the clipboard as one snapshot that is replaced as a whole, with a count that rises by one
 * on each clear, successful write, restore or user copy. A failed write changes neither, so the
 * count tells whether the clipboard was touched.
 */
#include "platform/sim/SimPasteboard.h"

namespace quill::sim {

namespace {

// The first entry with the name wins; a format present with empty bytes differs from a missing
// one.
std::optional<QByteArray> formatOf(const ClipboardSnapshot& contents, const QString& format) {
    for (const auto& [name, bytes] : contents.formats) {
        if (name == format) {
            return bytes;
        }
    }
    return std::nullopt;
}

} // namespace

qint64 SimPasteboard::clearContents() {
    m_contents = {};
    return ++m_changeCount;
}

bool SimPasteboard::setString(const QString& text) {
    if (m_writesFail) {
        return false;
    }
    // Replaces every format, so a password hint from an earlier copy goes too.
    m_contents = {{{kTextFormat, text.toUtf8()}}};
    ++m_changeCount;
    return true;
}

std::optional<QString> SimPasteboard::string() const {
    if (const auto bytes = formatOf(m_contents, kTextFormat)) {
        return QString::fromUtf8(*bytes);
    }
    return std::nullopt;
}

bool SimPasteboard::isConcealed() const {
    const auto hint = formatOf(m_contents, kConcealedFormat);
    // Surrounding whitespace is ignored, so "secret\n" also counts.
    return hint && hint->trimmed() == "secret";
}

bool SimPasteboard::restore(const ClipboardSnapshot& snapshot) {
    if (m_writesFail) {
        return false;
    }
    m_contents = snapshot;
    ++m_changeCount;
    return true;
}

void SimPasteboard::userCopy(const QString& text, bool concealed) {
    ClipboardSnapshot contents{{{kTextFormat, text.toUtf8()}}};
    if (concealed) {
        contents.formats.append({kConcealedFormat, QByteArrayLiteral("secret")});
    }
    userCopy(contents);
}

void SimPasteboard::userCopyImage() {
    userCopy(ClipboardSnapshot{{{QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG\r\n\x1a\n")}}});
}

void SimPasteboard::userCopy(const ClipboardSnapshot& contents) {
    m_contents = contents;
    ++m_changeCount;
}

} // namespace quill::sim
