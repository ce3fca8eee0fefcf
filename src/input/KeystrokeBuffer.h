#pragma once

#include "core/async/Clock.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace quill {

/// The realtime word flow's current word and the last `kMaximumContext` words it completed. One shared
/// instance; the realtime controller writes it, the event tap reads `currentToken`.
class KeystrokeBuffer {
public:
    static constexpr qsizetype kMaximumContext = 10;

    struct CompletedToken {
        QString text;
        bool wasTranslated = false;
        QDateTime timestamp; ///< when the word was completed

        friend bool operator==(const CompletedToken&, const CompletedToken&) = default;
    };

    explicit KeystrokeBuffer(const Clock& clock);
    KeystrokeBuffer(const KeystrokeBuffer&) = delete;
    KeystrokeBuffer& operator=(const KeystrokeBuffer&) = delete;

    /// Completes the current word (which stays as it is), dropping the oldest beyond the limit.
    void recordToken(bool translated);

    QString currentToken;
    QList<CompletedToken> context;

private:
    const Clock& m_clock;
};

} // namespace quill
