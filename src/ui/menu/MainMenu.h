#pragma once

#include "ui/menu/AppMenuCopy.h"

#include <QObject>
#include <memory>

class QAction;
class QMenuBar;
class QWidget;

namespace quill {

/// The application's menu: about, show, quit; cut, copy, paste, select all; minimise and zoom. Its
/// Ctrl shortcuts reach the actions from every window attached with `attach()`, after the focused
/// widget had the chance to handle the key itself. Main thread only.
class MainMenu final : public QObject {
    Q_OBJECT
public:
    explicit MainMenu(const AppMenuCopy& copy = AppMenuCopy::shared(), QObject* parent = nullptr);
    ~MainMenu() override;

    /// A menu bar with the application, Edit and Window menus, in this order.
    [[nodiscard]] std::unique_ptr<QMenuBar> buildMenuBar() const;
    /// Makes the menu's shortcuts work while `window` is active.
    void attach(QWidget& window) const;

    [[nodiscard]] QAction& aboutAction() const { return *m_about; }
    [[nodiscard]] QAction& showAction() const { return *m_show; }
    [[nodiscard]] QAction& quitAction() const { return *m_quit; }
    [[nodiscard]] QAction& cutAction() const { return *m_cut; }
    [[nodiscard]] QAction& copyAction() const { return *m_copy; }
    [[nodiscard]] QAction& pasteAction() const { return *m_paste; }
    [[nodiscard]] QAction& selectAllAction() const { return *m_selectAll; }
    [[nodiscard]] QAction& minimizeAction() const { return *m_minimize; }
    [[nodiscard]] QAction& zoomAction() const { return *m_zoom; }

Q_SIGNALS:
    void aboutRequested();
    void showRequested();
    void quitRequested();

private:
    QAction* m_about;
    QAction* m_show;
    QAction* m_quit;
    QAction* m_cut;
    QAction* m_copy;
    QAction* m_paste;
    QAction* m_selectAll;
    QAction* m_minimize;
    QAction* m_zoom;
    QString m_editTitle;
    QString m_windowTitle;
};

} // namespace quill
