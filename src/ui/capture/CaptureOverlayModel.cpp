#include "ui/capture/CaptureOverlayModel.h"

namespace quill {

void CaptureOverlayModel::setTokens(QList<CaptureToken> tokens) {
    if (tokens != m_tokens) {
        m_tokens = std::move(tokens);
        Q_EMIT changed();
    }
}

void CaptureOverlayModel::setCorrecting(bool correcting) {
    if (correcting != m_correcting) {
        m_correcting = correcting;
        Q_EMIT changed();
    }
}

void CaptureOverlayModel::setCaretOn(bool on) {
    if (on != m_caretOn) {
        m_caretOn = on;
        Q_EMIT changed();
    }
}

void CaptureOverlayModel::setHovering(bool hovering) {
    if (hovering != m_hovering) {
        m_hovering = hovering;
        Q_EMIT changed();
        if (onContentResize) {
            onContentResize();
        }
    }
}

} // namespace quill
