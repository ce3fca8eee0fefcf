#pragma once

#include "platform/Pasteboard.h"

namespace quill::sim {

/// The simulated clipboard: a list of formats keyed by MIME type. The user copies text (plain or marked as
/// a password), an image, or any mix of formats; writes can be made to fail.
class SimPasteboard final : public Pasteboard {
public:
    static inline const QString kTextFormat = QStringLiteral("text/plain;charset=utf-8");
    static inline const QString kConcealedFormat = QStringLiteral("x-kde-passwordManagerHint");

    explicit SimPasteboard(QString name = QStringLiteral("sim.clipboard"))
        : m_name(std::move(name)) {}

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] qint64 changeCount() const override { return m_changeCount; }
    qint64 clearContents() override;
    [[nodiscard]] bool setString(const QString& text) override;
    [[nodiscard]] std::optional<QString> string() const override;
    [[nodiscard]] bool isConcealed() const override;
    [[nodiscard]] std::optional<QString> selectedText() const override { return m_selected; }
    [[nodiscard]] ClipboardSnapshot save() const override { return m_contents; }
    [[nodiscard]] bool restore(const ClipboardSnapshot& snapshot) override;

    /// Another application copies `text`; `concealed` marks it as a password.
    void userCopy(const QString& text, bool concealed = false);
    /// Another application copies an image: a change without a plain-text form.
    void userCopyImage();
    /// Another application copies `contents`, every format at once.
    void userCopy(const ClipboardSnapshot& contents);
    /// The user selects `text` somewhere (the primary selection); the clipboard does not change.
    void userSelect(const QString& text) { m_selected = text; }
    /// Our writes fail (the contents are still cleared).
    void setWritesFail(bool fail) { m_writesFail = fail; }

private:
    QString m_name;
    qint64 m_changeCount = 0;
    ClipboardSnapshot m_contents;
    bool m_writesFail = false;
    std::optional<QString> m_selected;
};

} // namespace quill::sim
