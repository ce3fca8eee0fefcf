#include "input/ContextEngine.h"

#include "core/text/Regex.h"
#include "core/text/Text.h"
#include "input/ContextSafetyPolicy.h"

#include <cmath>

namespace quill {

namespace {

const QString kHeadTailMarker = QStringLiteral("\n\u2026\n");

double ageSeconds(const QDateTime& timestamp, const QDateTime& now) {
    return std::max(0.0, static_cast<double>(timestamp.msecsTo(now)) / 1000.0);
}

} // namespace

ContextEngine::ContextEngine(int maxContextCharacters)
    : m_maxContextCharacters(maxContextCharacters) {}

QString ContextEngine::cleaned(const QString& value) {
    static const text::Regex spaces(QStringLiteral("[ \\t]+"));
    static const text::Regex lineFeeds(QStringLiteral("\\n{3,}"));
    QString result = text::nfc(value);
    result = spaces.replaceAll(result, QStringLiteral(" "));
    result = lineFeeds.replaceAll(result, QStringLiteral("\n\n"));
    return text::trimmed(result);
}

QString ContextEngine::takeHeadAndTail(const QString& value, int limit) {
    if (limit < 1) {
        return {};
    }
    if (text::graphemeCount(value) <= limit) {
        return value;
    }
    if (limit <= 3) {
        return text::graphemePrefix(value, limit);
    }
    const int room = limit - 3;
    int head = static_cast<int>(room * 0.6);
    int tail = room - head;
    QString front = text::graphemePrefix(value, head);
    // A carriage return before the marker's line feed would join it into one character: the head
    // gives that character to the tail instead, so the result keeps exactly `limit` characters.
    while (head > 0 && front.endsWith(u'\r')) {
        head -= 1;
        tail += 1;
        front = text::graphemePrefix(value, head);
    }
    return front + kHeadTailMarker + (tail > 0 ? text::graphemeSuffix(value, tail) : QString());
}

void ContextEngine::insert(const QString& value, ContextSource source, const ContextScope& scope,
                           const QDateTime& at) {
    const QString clean = cleaned(value);
    if (ContextSafetyPolicy::shouldExclude(clean, scope.bundleID)) {
        return;
    }
    const QString stored = source == ContextSource::clipboard
                               ? takeHeadAndTail(clean, m_maxContextCharacters)
                               : text::graphemeSuffix(clean, m_maxContextCharacters);
    const QString key = text::lowerRoot(stored);
    const auto existing = std::find_if(m_items.begin(), m_items.end(), [&](const StoredItem& item) {
        return text::lowerRoot(item.text) == key;
    });
    if (existing != m_items.end()) {
        if (rank(existing->source) < rank(source)) {
            return;
        }
        m_items.erase(existing);
    }
    m_items.append({stored, source, scope, at});
    trimStore(at);
}

void ContextEngine::trimStore(const QDateTime& now) {
    while (true) {
        QList<qsizetype> lengths;
        qsizetype total = 0;
        for (const auto& item : std::as_const(m_items)) {
            lengths.append(text::graphemeCount(item.text));
            total += lengths.last();
        }
        if (total <= m_maxContextCharacters) {
            return;
        }
        const qsizetype excess = total - m_maxContextCharacters;
        qsizetype victim = -1;
        double lowest = 0;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const auto& item = m_items.at(i);
            const double decay = 1.0 / (ageSeconds(item.timestamp, now) / halfLifeSeconds(item.source) + 1.0);
            const double value = weight(item.source) * decay /
                                 std::sqrt(static_cast<double>(std::max<qsizetype>(lengths.at(i), 1)));
            if (victim < 0 || value < lowest) {
                victim = i;
                lowest = value;
            }
        }
        auto& item = m_items[victim];
        const qsizetype length = lengths.at(victim);
        const qsizetype cut = std::min(std::max<qsizetype>(length / 2, 1), excess);
        if (cut < length) {
            const auto keep = static_cast<int>(length - cut);
            item.text = item.source == ContextSource::clipboard ? takeHeadAndTail(item.text, keep)
                                                                : text::graphemeSuffix(item.text, keep);
        } else {
            m_items.removeAt(victim);
        }
    }
}

} // namespace quill
