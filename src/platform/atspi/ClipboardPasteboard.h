#pragma once

#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QObject>

class QMimeData;

namespace quill {

/// The CLIPBOARD selection through QClipboard, with a change counter that grows once per change by
/// anyone. Our own writes carry a marker format so they can be told from others'. Main thread only.
class ClipboardPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    /// The marker format on our own writes.
    static inline const QString kOwnFormat = QStringLiteral("application/x-quillorane-own");
    /// The format password managers use to mark a secret ("secret").
    static inline const QString kConcealedFormat = QStringLiteral("x-kde-passwordManagerHint");

    /// The application's clipboard (a QGuiApplication must exist).
    ClipboardPasteboard();
    explicit ClipboardPasteboard(QClipboard& clipboard);

    // Pasteboard
    [[nodiscard]] QString name() const override { return QStringLiteral("clipboard"); }
    [[nodiscard]] qint64 changeCount() const override { return m_changeCount; }
    [[nodiscard]] std::unique_ptr<Observation> observeChanges(std::function<void()> changed) override;
    qint64 clearContents() override;
    [[nodiscard]] bool setString(const QString& text) override;
    [[nodiscard]] std::optional<QString> string() const override;
    [[nodiscard]] std::optional<QString> selectedText() const override;
    [[nodiscard]] bool isConcealed() const override;
    /// Leaves out the formats Qt derives from others and our own marker.
    [[nodiscard]] ClipboardSnapshot save() const override;
    /// The restored contents are marked as ours.
    [[nodiscard]] bool restore(const ClipboardSnapshot& snapshot) override;

    /// Whether the current contents are one of our own writes.
    [[nodiscard]] bool isOwnContent() const;

Q_SIGNALS:
    void changeCountGrew();

private:
    void countChange();
    void publish(QMimeData* data);
    void changed(QClipboard::Mode mode);

    QClipboard& m_clipboard;
    qint64 m_changeCount = 0;
    bool m_writing = false;
    bool m_countedWrite = false;
    const QMimeData* m_ownData = nullptr;
};

} // namespace quill
