#pragma once

#include <QString>
#include <QWidget>

namespace quill {

/// The capitalised, tracked title above a group of settings rows. The title is shown as given.
class SettingsSectionHeader final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSectionHeader(QString title, QWidget* parent = nullptr);

    /// The title as drawn: upper-cased (scripts without case are unchanged).
    [[nodiscard]] QString displayedTitle() const { return m_title.toUpper(); }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont titleFont() const;

    QString m_title;
};

} // namespace quill
