#include "pinyin/ModelReplyCleaning.h"

#include "core/text/Text.h"

#include <algorithm>
#include <array>

namespace quill::CommandTranslationCore {

namespace {

const std::array<QLatin1StringView, 3> kThinkingTags{
    QLatin1StringView("think"), QLatin1StringView("reasoning"), QLatin1StringView("thought")};

const std::array<QStringView, 5> kThinkingPreambles{u"here's a thinking process", u"here is my thinking",
                                                    u"好的，用户让我", u"首先，用户", u"嗯，用户"};

constexpr QStringView kFence = u"```";
constexpr qsizetype kChineseLeadInLimit = 50;

bool startsWithCjkIdeograph(const QString& text) {
    const std::u32string scalars = text::scalars(text.first(std::min<qsizetype>(text.size(), 2)));
    return !scalars.empty() && scalars.front() >= 0x4E00 && scalars.front() <= 0x9FFF;
}

void removeTagBlocks(QString& working, QLatin1StringView tag) {
    const QString open = QStringLiteral("<") + tag + u'>';
    const QString close = QStringLiteral("</") + tag + u'>';
    for (;;) {
        const qsizetype start = working.indexOf(open);
        if (start < 0)
            break;
        const qsizetype end = working.indexOf(close, start + open.size());
        if (end < 0)
            break;
        working.remove(start, end + close.size() - start);
    }
    // An unclosed block runs to the end of the reply.
    if (const qsizetype unclosed = working.indexOf(open); unclosed >= 0)
        working.truncate(unclosed);
}

std::optional<TranslationPayload> decodeOptional(const std::optional<QString>& text) {
    return text ? decodeTranslationPayloadJSON(*text) : std::nullopt;
}

} // namespace

QString stripThinkingContent(const QString& reply) {
    QString working = reply;
    for (const QLatin1StringView tag : kThinkingTags)
        removeTagBlocks(working, tag);

    const QString trimmed = text::trimmed(working);
    const QString lowered = text::lowerRoot(trimmed);
    const bool preamble = std::any_of(kThinkingPreambles.begin(), kThinkingPreambles.end(),
                                      [&lowered](QStringView p) { return lowered.startsWith(p); });
    const qsizetype brace = working.indexOf(u'{');
    if (preamble && brace >= 0)
        working = working.sliced(brace);
    else if (startsWithCjkIdeograph(trimmed) && brace > kChineseLeadInLimit)
        working = working.sliced(brace);
    return text::trimmed(working);
}

QString stripMarkdownFence(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text::isNewline(text.at(i).unicode())) {
            lines.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.sliced(start));
    if (lines.size() < 3)
        return text;
    if (!text::trimmed(lines.constFirst()).startsWith(kFence) || text::trimmed(lines.constLast()) != kFence)
        return text;
    return text::trimmed(lines.sliced(1, lines.size() - 2).join(u'\n'));
}

std::optional<QString> extractFirstJSONObject(const QString& text) {
    const qsizetype start = text.indexOf(u'{');
    if (start < 0)
        return std::nullopt;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            if (depth == 1)
                return text.sliced(start, i - start + 1);
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<QString> extractLastJSONObject(const QString& text) {
    const qsizetype end = text.lastIndexOf(u'}');
    if (end < 0)
        return std::nullopt;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = end; i >= 0; --i) {
        const QChar c = text.at(i);
        if (inString) {
            if (c != u'"')
                continue;
            qsizetype backslashes = 0;
            while (i - 1 - backslashes >= 0 && text.at(i - 1 - backslashes) == u'\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'}') {
            ++depth;
        } else if (c == u'{') {
            if (depth == 1)
                return text.sliced(i, end - i + 1);
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<TranslationPayload> decodeTranslationPayloadJSON(const QString& text) {
    auto payload = TranslationPayload::decode(text.toUtf8());
    if (!payload.ok())
        return std::nullopt;
    return std::move(payload).value();
}

std::optional<TranslationPayload> decodeTranslationPayload(const QString& reply) {
    const QString cleaned = stripMarkdownFence(text::trimmed(stripThinkingContent(reply)));
    if (auto payload = decodeTranslationPayloadJSON(cleaned))
        return payload;
    if (const auto first = extractFirstJSONObject(cleaned))
        return decodeTranslationPayloadJSON(*first);
    return decodeOptional(extractLastJSONObject(cleaned));
}

} // namespace quill::CommandTranslationCore
