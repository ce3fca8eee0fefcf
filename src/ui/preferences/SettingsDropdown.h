#pragma once

#include "core/async/Clock.h"

#include <QAbstractButton>
#include <QStringList>

namespace quill {

class PressFeedback;

/// A settings menu: its closed form is the current choice's title on a soft rounded fill; clicking it
/// opens the list of entries (no check marks) and choosing one emits `chosen` with its index.
class SettingsDropdown final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsDropdown(QStringList entries, Clock& clock, QWidget* parent = nullptr);

    /// The closed label.
    void setLabel(const QString& label);
    [[nodiscard]] const QString& label() const { return m_label; }
    [[nodiscard]] const QStringList& entries() const { return m_entries; }

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    QStringList m_entries;
    QString m_label;
    PressFeedback* m_feedback; // owned by this widget (Qt parent)
};

} // namespace quill
