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

struct ThinkingTag {
    qsizetype end = 0; // one past its ">"
    std::size_t tag = 0;
    bool closing = false;
};

/// Attributes of an opening tag are looked through up to this many characters for its ">".
constexpr qsizetype kLongestTagRest = 256;

bool isAsciiSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

/// A thinking tag at `at` (which holds "<"): the name in any case, blanks allowed after "<" or "</" and
/// before ">", attributes allowed in an opening tag ("<think>", "<THINK >", "<think mode=x>").
std::optional<ThinkingTag> thinkingTagAt(QStringView s, qsizetype at) {
    qsizetype i = at + 1;
    const bool closing = i < s.size() && s[i] == u'/';
    if (closing)
        ++i;
    while (i < s.size() && isAsciiSpace(s[i]))
        ++i;
    for (std::size_t tag = 0; tag < kThinkingTags.size(); ++tag) {
        const auto name = kThinkingTags[tag];
        if (!s.sliced(i).startsWith(name, Qt::CaseInsensitive))
            continue;
        qsizetype j = i + name.size();
        if (j < s.size() && s[j] == u'>')
            return ThinkingTag{j + 1, tag, closing};
        if (j >= s.size() || !isAsciiSpace(s[j]))
            return std::nullopt; // a longer name, such as <thinking>
        const qsizetype limit = std::min(s.size(), j + kLongestTagRest);
        for (; j < limit && s[j] != u'<'; ++j) {
            if (s[j] == u'>')
                return ThinkingTag{j + 1, tag, closing};
            if (closing && !isAsciiSpace(s[j]))
                return std::nullopt;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

/// Removes every closed thinking block and cuts the reply at an unclosed one, in one pass: a block runs
/// from its opening tag to the first closing tag of the same name after it.
QString removeThinkingBlocks(const QString& reply) {
    const QStringView s(reply);
    QString out;
    qsizetype copied = 0;
    qsizetype at = s.indexOf(u'<');
    while (at >= 0) {
        const auto open = thinkingTagAt(s, at);
        if (!open || open->closing) {
            at = s.indexOf(u'<', at + 1);
            continue;
        }
        qsizetype closeEnd = -1;
        for (qsizetype q = s.indexOf(u'<', open->end); q >= 0; q = s.indexOf(u'<', q + 1)) {
            const auto close = thinkingTagAt(s, q);
            if (close && close->closing && close->tag == open->tag) {
                closeEnd = close->end;
                break;
            }
        }
        out += s.sliced(copied, at - copied);
        if (closeEnd < 0)
            return out; // an unclosed block runs to the end of the reply
        copied = closeEnd;
        at = s.indexOf(u'<', closeEnd);
    }
    if (copied == 0)
        return reply;
    out += s.sliced(copied);
    return out;
}

std::optional<TranslationPayload> decodeOptional(const std::optional<QString>& text) {
    return text ? decodeTranslationPayloadJSON(*text) : std::nullopt;
}

} // namespace

QString stripThinkingContent(const QString& reply) {
    QString working = removeThinkingBlocks(reply);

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

namespace {

std::optional<TranslationPayload> decodeCleaned(const QString& reply) {
    const QString cleaned = stripMarkdownFence(text::trimmed(stripThinkingContent(reply)));
    if (auto payload = decodeTranslationPayloadJSON(cleaned))
        return payload;
    if (const auto first = extractFirstJSONObject(cleaned))
        return decodeTranslationPayloadJSON(*first);
    return decodeOptional(extractLastJSONObject(cleaned));
}

} // namespace

std::optional<TranslationPayload> decodeTranslationPayload(const QString& reply) {
    // The output check and the round trip decode the same reply in turn; a long one is cleaned once.
    thread_local QString lastReply;
    thread_local std::optional<TranslationPayload> lastPayload;
    if (!lastReply.isNull() && lastReply.size() == reply.size() && lastReply == reply)
        return lastPayload;
    lastPayload = decodeCleaned(reply);
    lastReply = reply;
    return lastPayload;
}

} // namespace quill::CommandTranslationCore
