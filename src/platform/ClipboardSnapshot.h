#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace quill {

/// Every format the clipboard held at one moment (text, HTML, images, file lists, owners' hints),
/// byte for byte, keyed by MIME type, to be put back after a synthetic copy or paste.
struct ClipboardSnapshot {
    QList<std::pair<QString, QByteArray>> formats;

    [[nodiscard]] bool isEmpty() const { return formats.isEmpty(); }
    friend bool operator==(const ClipboardSnapshot&, const ClipboardSnapshot&) = default;
};

} // namespace quill
