#pragma once

#include <QObject>

class QWidget;

namespace quill {

class MainMenu;

/// Gives every ordinary window of the application the main menu's shortcuts when it first shows.
/// Linux desktops have no application-wide menu bar to carry them; tool windows (toasts, overlays)
/// never take keys and are left alone. Main thread only; `menu` must outlive the attachment.
class MenuWindowAttachment final : public QObject {
    Q_OBJECT
public:
    explicit MenuWindowAttachment(const MainMenu& menu, QObject* parent = nullptr);
    ~MenuWindowAttachment() override;
    MenuWindowAttachment(const MenuWindowAttachment&) = delete;
    MenuWindowAttachment& operator=(const MenuWindowAttachment&) = delete;

    /// Whether a window of this kind gets the menu.
    [[nodiscard]] static bool takesMenu(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const MainMenu& m_menu;
};

} // namespace quill
