#pragma once

#include "core/async/Clock.h"
#include "presets/APIPreset.h"
#include "ui/kit/ClockAnimation.h"

#include <QAbstractButton>
#include <QList>
#include <functional>
#include <memory>

class QMenu;

namespace quill {

class PresetStore;

/// The capsule menu button at the end of the status card's header: its face shows the active preset;
/// its menu lists every preset (the official one first), marks the active one, and ends with the way
/// to the configuration page. It changes nothing itself; it reports the choice.
class PresetDropdown final : public QAbstractButton {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QString title;
        bool active = false;
        friend bool operator==(const Item&, const Item&) = default;
    };

    static inline const QString kGoToConfig = QStringLiteral("去自定义 API");

    /// The store must outlive the dropdown.
    PresetDropdown(PresetStore& store, Clock& clock, std::function<void(const QString&)> onSelect,
                   std::function<void()> onGoToConfig, QWidget* parent = nullptr);

    /// The name a preset is listed under.
    [[nodiscard]] static QString title(const APIPreset& preset);
    /// The presets of the menu, in order.
    [[nodiscard]] static QList<Item> items(const PresetStore& store);
    /// The face's text.
    [[nodiscard]] static QString faceTitle(const PresetStore& store);

    /// The menu as it would open now.
    [[nodiscard]] std::unique_ptr<QMenu> makeMenu();
    /// A preset was picked: reported unless it is already active.
    void choose(const QString& id);

    [[nodiscard]] bool isHovering() const { return m_isHovering; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    void setHovering(bool hovering);
    void openMenu();
    void refresh();

    PresetStore& m_store;
    std::function<void(const QString&)> m_onSelect;
    std::function<void()> m_onGoToConfig;
    QString m_face;
    bool m_isHovering = false;
    ClockAnimation m_hover;
};

} // namespace quill
