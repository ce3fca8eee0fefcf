#pragma once

#include "platform/Pasteboard.h"

namespace quill::sim {

/// The simulated clipboard. The user copies text (plain or marked as a password) or something without a
/// plain-text form; writes can be made to fail.
class SimPasteboard final : public Pasteboard {
public:
    explicit SimPasteboard(QString name = QStringLiteral("sim.clipboard"))
        : m_name(std::move(name)) {}

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] qint64 changeCount() const override { return m_changeCount; }
    qint64 clearContents() override;
    [[nodiscard]] bool setString(const QString& text) override;
    [[nodiscard]] std::optional<QString> string() const override { return m_text; }
    [[nodiscard]] bool isConcealed() const override { return m_concealed; }

    /// Another application copies `text`; `concealed` marks it as a password.
    void userCopy(const QString& text, bool concealed = false);
    /// Another application copies an image: a change without a plain-text form.
    void userCopyImage();
    /// Our writes fail (the contents are still cleared).
    void setWritesFail(bool fail) { m_writesFail = fail; }

private:
    QString m_name;
    qint64 m_changeCount = 0;
    std::optional<QString> m_text;
    bool m_concealed = false;
    bool m_writesFail = false;
};

} // namespace quill::sim
