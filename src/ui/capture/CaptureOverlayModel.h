#pragma once

#include "flows/CaptureToken.h"

#include <QList>
#include <QObject>
#include <functional>

namespace quill {

/// What the capture overlay's card shows: the tokens, the converting line, the caret phase and the
/// hover state. Main thread.
class CaptureOverlayModel final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] const QList<CaptureToken>& tokens() const { return m_tokens; }
    [[nodiscard]] bool correcting() const { return m_correcting; }
    [[nodiscard]] bool caretOn() const { return m_caretOn; }
    [[nodiscard]] bool hovering() const { return m_hovering; }

    void setTokens(QList<CaptureToken> tokens);
    void setCorrecting(bool correcting);
    void setCaretOn(bool on);
    void setHovering(bool hovering);

    /// Called by the card when its height may have changed.
    std::function<void()> onContentResize;

Q_SIGNALS:
    void changed();

private:
    QList<CaptureToken> m_tokens;
    bool m_correcting = false;
    bool m_caretOn = true;
    bool m_hovering = false;
};

} // namespace quill
