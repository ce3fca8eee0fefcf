#include "platform/atspi/ClipboardPasteboard.h"

#include "platform/SignalObservation.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <memory>

namespace quill {

namespace {

/// Formats Qt makes up itself from the others; copying them back would only duplicate.
bool isDerivedFormat(const QString& format) {
    if (format == ClipboardPasteboard::kConcealedFormat) {
        return false;
    }
    return format.startsWith(QStringLiteral("application/x-qt-")) || !format.contains(u'/');
}

} // namespace

ClipboardPasteboard::ClipboardPasteboard()
    : ClipboardPasteboard(*QGuiApplication::clipboard()) {}

ClipboardPasteboard::ClipboardPasteboard(QClipboard& clipboard)
    : m_clipboard(clipboard) {
    connect(&m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) { changed(mode); });
}

void ClipboardPasteboard::changed(QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard) {
        return;
    }
    if (m_writing) {
        if (!m_countedWrite) {
            m_countedWrite = true;
            countChange();
        }
        return;
    }
    // A late notice of our own write changes nothing.
    if (m_ownData != nullptr && m_clipboard.ownsClipboard() &&
        m_clipboard.mimeData(QClipboard::Clipboard) == m_ownData) {
        return;
    }
    m_ownData = nullptr;
    countChange();
}

void ClipboardPasteboard::countChange() {
    ++m_changeCount;
    Q_EMIT changeCountGrew();
}

std::unique_ptr<Observation> ClipboardPasteboard::observeChanges(std::function<void()> changed) {
    return std::make_unique<SignalObservation>(
        connect(this, &ClipboardPasteboard::changeCountGrew, this, std::move(changed)));
}

void ClipboardPasteboard::publish(QMimeData* data) {
    m_writing = true;
    m_countedWrite = false;
    m_ownData = data;
    if (data == nullptr) {
        m_clipboard.clear(QClipboard::Clipboard);
    } else {
        m_clipboard.setMimeData(data, QClipboard::Clipboard); // takes ownership
    }
    m_writing = false;
    if (!m_countedWrite) {
        countChange();
    }
}

qint64 ClipboardPasteboard::clearContents() {
    publish(nullptr);
    return m_changeCount;
}

bool ClipboardPasteboard::setString(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    data->setData(kOwnFormat, QByteArray::number(QCoreApplication::applicationPid()));
    publish(data.release());
    const auto written = string();
    return written && *written == text;
}

std::optional<QString> ClipboardPasteboard::string() const {
    const QMimeData* data = m_clipboard.mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

std::optional<QString> ClipboardPasteboard::selectedText() const {
    if (!m_clipboard.supportsSelection()) {
        return std::nullopt;
    }
    const QMimeData* data = m_clipboard.mimeData(QClipboard::Selection);
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    return data->text();
}

bool ClipboardPasteboard::isConcealed() const {
    const QMimeData* data = m_clipboard.mimeData(QClipboard::Clipboard);
    return data != nullptr && data->hasFormat(kConcealedFormat) &&
           data->data(kConcealedFormat).trimmed() == "secret";
}

bool ClipboardPasteboard::isOwnContent() const {
    const QMimeData* data = m_clipboard.mimeData(QClipboard::Clipboard);
    return data != nullptr && data->hasFormat(kOwnFormat) &&
           data->data(kOwnFormat) == QByteArray::number(QCoreApplication::applicationPid());
}

ClipboardSnapshot ClipboardPasteboard::save() const {
    ClipboardSnapshot snapshot;
    const QMimeData* data = m_clipboard.mimeData(QClipboard::Clipboard);
    if (data == nullptr) {
        return snapshot;
    }
    for (const QString& format : data->formats()) {
        if (isDerivedFormat(format) || format == kOwnFormat) {
            continue;
        }
        snapshot.formats.append({format, data->data(format)});
    }
    return snapshot;
}

bool ClipboardPasteboard::restore(const ClipboardSnapshot& snapshot) {
    if (snapshot.isEmpty()) {
        publish(nullptr);
        return true;
    }
    auto data = std::make_unique<QMimeData>();
    bool hasImage = false;
    for (const auto& [format, bytes] : snapshot.formats) {
        data->setData(format, bytes);
        // Qt serves images to other applications only from a decoded image, in every type it can write.
        if (!hasImage && format.startsWith(QStringLiteral("image/"))) {
            const QImage image = QImage::fromData(bytes);
            if (!image.isNull()) {
                data->setImageData(image);
                hasImage = true;
            }
        }
    }
    data->setData(kOwnFormat, QByteArray::number(QCoreApplication::applicationPid()));
    publish(data.release());
    return m_clipboard.mimeData(QClipboard::Clipboard) != nullptr;
}

} // namespace quill
