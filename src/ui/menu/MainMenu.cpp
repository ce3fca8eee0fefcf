#include "ui/menu/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QWidget>

namespace quill {

namespace {

// Menus read "&" as a mnemonic marker; titles are plain text.
QString plain(QString title) {
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction* makeAction(QObject* owner, const QString& title, const QKeySequence& shortcut) {
    auto* action = new QAction(plain(title), owner);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

// Sends a standard edit command to the focused widget when it has one by that name.
void sendToFocus(const char* command) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return;
    }
    const QByteArray signature = QByteArray(command) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0) {
        QMetaObject::invokeMethod(focus, command);
    }
}

} // namespace

MainMenu::MainMenu(const AppMenuCopy& copy, QObject* parent)
    : QObject(parent)
    , m_about(makeAction(this, copy.about(), {}))
    , m_show(makeAction(this, copy.showQuillorane(), QKeySequence(QStringLiteral("Ctrl+,"))))
    , m_quit(makeAction(this, copy.quit(), QKeySequence(QStringLiteral("Ctrl+Q"))))
    , m_cut(makeAction(this, copy.cut(), QKeySequence(QStringLiteral("Ctrl+X"))))
    , m_copy(makeAction(this, copy.copy(), QKeySequence(QStringLiteral("Ctrl+C"))))
    , m_paste(makeAction(this, copy.paste(), QKeySequence(QStringLiteral("Ctrl+V"))))
    , m_selectAll(makeAction(this, copy.selectAll(), QKeySequence(QStringLiteral("Ctrl+A"))))
    , m_minimize(makeAction(this, copy.minimize(), QKeySequence(QStringLiteral("Ctrl+M"))))
    , m_zoom(makeAction(this, copy.zoom(), {}))
    , m_editTitle(plain(copy.edit()))
    , m_windowTitle(plain(copy.window())) {
    m_about->setIcon(QIcon());
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_about, &QAction::triggered, this, &MainMenu::aboutRequested);
    connect(m_show, &QAction::triggered, this, &MainMenu::showRequested);
    connect(m_quit, &QAction::triggered, this, &MainMenu::quitRequested);
    connect(m_cut, &QAction::triggered, this, [] { sendToFocus("cut"); });
    connect(m_copy, &QAction::triggered, this, [] { sendToFocus("copy"); });
    connect(m_paste, &QAction::triggered, this, [] { sendToFocus("paste"); });
    connect(m_selectAll, &QAction::triggered, this, [] { sendToFocus("selectAll"); });
    connect(m_minimize, &QAction::triggered, this, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->showMinimized();
        }
    });
    connect(m_zoom, &QAction::triggered, this, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->isMaximized() ? window->showNormal() : window->showMaximized();
        }
    });
}

MainMenu::~MainMenu() = default;

std::unique_ptr<QMenuBar> MainMenu::buildMenuBar() const {
    auto bar = std::make_unique<QMenuBar>();
    QMenu* application = bar->addMenu(QStringLiteral("Quillorane"));
    application->addAction(m_about);
    application->addSeparator();
    application->addAction(m_show);
    application->addSeparator();
    application->addAction(m_quit);
    QMenu* edit = bar->addMenu(m_editTitle);
    edit->addActions({m_cut, m_copy, m_paste, m_selectAll});
    QMenu* window = bar->addMenu(m_windowTitle);
    window->addActions({m_minimize, m_zoom});
    return bar;
}

void MainMenu::attach(QWidget& window) const {
    window.addActions({m_about, m_show, m_quit, m_cut, m_copy, m_paste, m_selectAll, m_minimize, m_zoom});
}

} // namespace quill
