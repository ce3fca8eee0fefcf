#pragma once

#include <QString>

namespace quill {

/// The status item as the hot-key translation resets it. Main thread.
class StatusBarPresenting {
public:
    virtual ~StatusBarPresenting() = default;
    virtual void update(const QString& statusText, const QString& tooltip) = 0;
};

} // namespace quill
