#pragma once

#include "pinyin/AmbiguousPinyinSpan.h"

#include <QList>

namespace quill {

/// How a command translation treats its ambiguous spans.
class AmbiguousPinyinRoute {
public:
    enum class Kind {
        audit,         ///< moderate risk, several spans or little English around one: audited strategy
        localOneCall,  ///< moderate risk, one span among enough English: local one-call strategy
        globalTwoStep, ///< high risk, essentially one pinyin word: global two-step strategy
        direct,        ///< low risk: the plain command translation
    };

    [[nodiscard]] static AmbiguousPinyinRoute audit(QList<AmbiguousPinyinSpan> spans) {
        return AmbiguousPinyinRoute(Kind::audit, std::move(spans));
    }
    [[nodiscard]] static AmbiguousPinyinRoute localOneCall(AmbiguousPinyinSpan span) {
        return AmbiguousPinyinRoute(Kind::localOneCall, {std::move(span)});
    }
    [[nodiscard]] static AmbiguousPinyinRoute globalTwoStep(QList<AmbiguousPinyinSpan> spans) {
        return AmbiguousPinyinRoute(Kind::globalTwoStep, std::move(spans));
    }
    [[nodiscard]] static AmbiguousPinyinRoute direct() { return AmbiguousPinyinRoute(Kind::direct, {}); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isDirect() const { return m_kind == Kind::direct; }
    /// The spans of the first three kinds, in route order (exactly one for `localOneCall`); empty for
    /// `direct`.
    [[nodiscard]] const QList<AmbiguousPinyinSpan>& spans() const { return m_spans; }

    friend bool operator==(const AmbiguousPinyinRoute&, const AmbiguousPinyinRoute&) = default;

private:
    AmbiguousPinyinRoute(Kind kind, QList<AmbiguousPinyinSpan> spans)
        : m_kind(kind)
        , m_spans(std::move(spans)) {}

    Kind m_kind;
    QList<AmbiguousPinyinSpan> m_spans;
};

} // namespace quill
