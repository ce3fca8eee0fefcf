#pragma once

#include <QString>
#include <QWidget>

namespace quill {

/// The two lines of a history row: the original above the translation, each on one line cut with "…".
class ActivityRecordText final : public QWidget {
    Q_OBJECT
public:
    ActivityRecordText(QString original, QString translation, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_original;
    QString m_translation;
};

} // namespace quill
