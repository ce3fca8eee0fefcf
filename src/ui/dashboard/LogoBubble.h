#pragma once

#include <QString>
#include <QUuid>

namespace quill {

/// A small text bubble rising above the logo after a playful click.
struct LogoBubble {
    QUuid id;
    QString text;
    double offsetX = 0.0; // from the logo's centre, drawn once at spawn
    double offsetY = 0.0; // negative is up
    double opacity = 0.0;
    bool persistent = false; // neither faded nor removed

    friend bool operator==(const LogoBubble&, const LogoBubble&) = default;
};

} // namespace quill
