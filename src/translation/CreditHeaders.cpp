#include "translation/CreditHeaders.h"

#include "core/text/Text.h"

#include <limits>

namespace quill::CreditHeaders {

namespace {

std::optional<qint64> integerHeader(const HTTPResponse& response, const char* name) {
    const auto value = response.header(name);
    return value ? parseInteger(*value) : std::nullopt;
}

} // namespace

std::optional<qint64> parseInteger(const QByteArray& value) {
    const QString trimmed = text::trimmed(QString::fromUtf8(value));
    qsizetype at = 0;
    bool negative = false;
    if (at < trimmed.size() && (trimmed[at] == u'+' || trimmed[at] == u'-')) {
        negative = trimmed[at] == u'-';
        ++at;
    }
    if (at == trimmed.size()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side, which holds one value more than the positive side.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 result = 0;
    for (; at < trimmed.size(); ++at) {
        const char16_t c = trimmed[at].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        if (result < (kMin + digit) / 10) {
            return std::nullopt;
        }
        result = result * 10 - digit;
    }
    if (!negative) {
        if (result == kMin) {
            return std::nullopt;
        }
        result = -result;
    }
    return result;
}

std::optional<qint64> creditsRemaining(const HTTPResponse& response) {
    return integerHeader(response, kRemaining);
}

std::optional<qint64> creditsBonus(const HTTPResponse& response) {
    return integerHeader(response, kBonus);
}

std::optional<qint64> creditRevision(const HTTPResponse& response) {
    return integerHeader(response, kRevision);
}

} // namespace quill::CreditHeaders
