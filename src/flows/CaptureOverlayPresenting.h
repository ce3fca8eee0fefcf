#pragma once

#include "flows/CaptureToken.h"

#include <QList>

namespace quill {

/// The floating card that shows a running capture. Main thread.
class CaptureOverlayPresenting {
public:
    virtual ~CaptureOverlayPresenting() = default;

    /// Shows `tokens` with the caret on, fading the card in when it is not visible.
    virtual void show(const QList<CaptureToken>& tokens) = 0;
    /// Replaces the tokens, leaves the converting line and keeps the card where it is.
    virtual void update(const QList<CaptureToken>& tokens) = 0;
    /// The composition is converting: the card shows its converting line.
    virtual void showCorrecting() = 0;
    virtual void hide() = 0;
};

} // namespace quill
