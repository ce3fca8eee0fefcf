/*
 * Builds the preferences window and steers it through showing, changing tabs and closing.
 * PreferenceSelection holds the selected page; tab clicks and the show methods write to it, and
 * syncTab makes the tab bar follow. Leaving the editor goes through confirmLeaving, whose refusal
 * keeps the current page or stops the close. Window events arrive through eventFilter and,
 * together with application state changes, lead to refreshVisualWorkState, which tells the pages
 * whether the home page is on screen. Settings changes run through the view model, whose change
 * callback updates the Dock policy before it informs the shell.
 */
#include "ui/preferences/PreferencesWindowController.h"

#include "presets/PresetStore.h"
#include "replacement/ToastController.h"
#include "settings/SettingsStore.h"
#include "ui/kit/RoundedWindowShape.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/WindowActivation.h"
#include "ui/preferences/PreferenceSelection.h"
#include "ui/preferences/PreferencesMetrics.h"
#include "ui/preferences/PreferencesRootView.h"
#include "ui/preferences/PreferencesTabControl.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/WindowCloseButton.h"
#include "ui/preferences/WindowDragRegion.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace quill {

namespace m = preferences_metrics;

PreferencesWindowController::PreferencesWindowController(Services services, Callbacks callbacks,
                                                         PreferencesPageSlots slots, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_callbacks(std::move(callbacks))
    , m_slots(std::move(slots))
    , m_selection(std::make_unique<PreferenceSelection>()) {
    // The model and the selection must both exist before buildWindow, which hands references to
    // them to the pages.
    m_model = std::make_unique<PreferencesViewModel>(
        m_services.settingsStore,
        [this](const QString& title, double seconds) { showToast(title, QString(), seconds); },
        [this] {
            // The Dock switch takes effect at once, not only when the window shows or closes.
            if (m_services.settingsStore.settings().showInDock != m_toldDockPolicy) {
                // m_toldDockPolicy is empty until the policy is first applied, and an empty
                // optional differs from both true and false. A commit before the first show
                // therefore applies the policy as well.
                applyDockPolicy();
            }
            if (m_callbacks.onChange) {
                m_callbacks.onChange();
            }
        },
        m_services.logger);
    buildWindow();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { refreshVisualWorkState(); });
}

PreferencesWindowController::~PreferencesWindowController() {
    // Asks a running check to stop before the members it was started from are torn down.
    if (m_connectionCheck) {
        m_connectionCheck->cancel();
    }
    // The pages go before the model and selection they point at.
    m_window.reset();
}

void PreferencesWindowController::buildWindow() {
    // The window has no Qt parent and belongs to m_window alone. The widgets made below are its
    // descendants and go with it, so the raw member pointers must not be deleted.
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    m_window->setWindowTitle(QStringLiteral("Quillorane 设置"));
    RoundedWindowShape::apply(*m_window, m::kWindowCornerRadius);
    m_window->setFixedSize(m::kWindowWidth, m::kWindowHeight);

    auto* root = new PreferencesRootView(m_window.get());
    root->move(0, 0);
    m_root = root;
    // Made before the close button and the tab bar: later siblings lie on top in Qt, so those two
    // receive their clicks although the drag region spans the whole band.
    auto* drag = new WindowDragRegion(root);
    drag->setGeometry(0, 0, m::kWindowWidth, m::kTabBandHeight);

    // First, so that Tab reads the close button before the tabs.
    auto* close = new WindowCloseButton(m_services.clock, root);
    close->placeAt(QPoint(kWindowButtonCentre, kWindowButtonCentre));
    connect(close, &QAbstractButton::clicked, m_window.get(), &QWidget::close);
    // Ctrl+W closes it as the close button does (the recorder takes it while it records). Escape does
    // too, but only when the focused control leaves it alone (see eventFilter): a field reverts its edit
    // and the recorder cancels first.
    auto* closeKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), m_window.get());
    connect(closeKeys, &QShortcut::activated, m_window.get(), &QWidget::close);

    // Segment numbers follow the order of kPreferenceTabs, which must stay in step with
    // preferenceTabIndex and preferenceTabFromSegment.
    QStringList labels;
    for (const auto tab : kPreferenceTabs) {
        labels.append(preferenceTabTitle(tab));
    }
    // Must exist before the view is made, because the view's page callback ends in syncTab, which
    // uses the tab bar.
    m_tabControl = new PreferencesTabControl(labels, m_services.clock, root);
    m_tabControl->move((m::kWindowWidth - m::kTabBarWidth) / 2, 0);
    connect(m_tabControl, &PreferencesTabControl::activated, this,
            &PreferencesWindowController::tabActivated);

    // These wrappers test the shell's callback at each call, since calling an empty std::function
    // throws. The pages can thus call them without a test of their own.
    SettingsSectionView::Actions actions;
    actions.showToast = [this](const QString& title, const QString& subtitle, double seconds) {
        showToast(title, subtitle, seconds);
    };
    actions.onHotkeyRecordingChanged = [this](bool recording) {
        if (m_callbacks.onHotkeyRecordingChanged) {
            m_callbacks.onHotkeyRecordingChanged(recording);
        }
    };
    actions.exportDiagnostics = [this] {
        if (m_callbacks.exportDiagnostics) {
            m_callbacks.exportDiagnostics();
        }
    };
    actions.openUrl = [this](const QUrl& url) {
        if (m_callbacks.openUrl) {
            m_callbacks.openUrl(url);
        }
    };
    actions.showAbout = [this] {
        if (m_callbacks.showAbout) {
            m_callbacks.showAbout();
        }
    };
    PreferencesView::Environment environment{*m_model,
                                             *m_selection,
                                             m_services.clock,
                                             m_services.recordingTap,
                                             std::move(actions),
                                             m_slots,
                                             m_callbacks.readAccessibilityTrust,
                                             m_callbacks.observeAccessibilityTrust,
                                             m_callbacks.openAccessibilitySettings,
                                             [this](int index) {
                                                 // A negative index, such as -1 for no page, selects
                                                 // the first segment.
                                                 syncTab(std::max(index, 0));
                                                 refreshVisualWorkState();
                                             }};
    m_view = new PreferencesView(std::move(environment), root);
    m_view->move(0, m::kTabBandHeight);
    // The view and the tab bar are built apart, so the bar is set once here to the page the
    // selection starts with.
    syncTab(preferenceTabIndex(m_selection->selectedTab()));
    m_window->installEventFilter(this);
}

// Clamps to the existing segments: with three labels, 5 becomes 2 and -1 becomes 0. At least one
// label is required, as std::clamp is undefined when its upper bound lies below the lower one. A
// segment that is already selected is left alone.
void PreferencesWindowController::syncTab(int index) {
    const int clamped = std::clamp(index, 0, static_cast<int>(m_tabControl->labels().size()) - 1);
    if (clamped != m_tabControl->selectedSegment()) {
        m_tabControl->selectSegment(clamped);
    }
}

// Without an editor hook there is nothing to ask, so leaving is allowed. The hook may hold unsaved
// work back, so call this before changing the selection.
bool PreferencesWindowController::confirmLeaving() const {
    return !m_slots.confirmLeavingEditor || m_slots.confirmLeavingEditor();
}

void PreferencesWindowController::applyDockPolicy() {
    // Remembered before the callback and even when there is none, so the model's change callback
    // compares with the latest value and does not apply the same policy again.
    m_toldDockPolicy = m_services.settingsStore.settings().showInDock;
    if (m_callbacks.applyDockPolicy) {
        m_callbacks.applyDockPolicy(*m_toldDockPolicy);
    }
}

void PreferencesWindowController::show() {
    // Both flags are read before anything below changes them. The first show has shownBefore false
    // and starts no check; the second starts check number 1, even if the window was visible all
    // along.
    const bool wasVisible = m_window->isVisible();
    const bool shownBefore = m_hasShownBefore;
    applyDockPolicy();
    if (!wasVisible) {
        centerWindowOnScreen();
    }
    window_activation::bringToFront(*m_window);
    refreshVisualWorkState();
    m_hasShownBefore = true;
    if (shownBefore) {
        m_connectionChecks += 1;
        if (m_connectionCheck) {
            m_connectionCheck->cancel(); // a forced check replaces the running one anyway
        }
        // The task captures the store's pointer and not this, so it never reaches into the
        // controller; the store itself has to outlive the task's work.
        PresetStore* store = &m_services.presetStore;
        m_connectionCheck = TaskHandle<>::spawn([store](std::stop_token stop) -> QCoro::Task<void> {
            // Cancelled before its turn (a newer check, or the controller went with its services).
            if (stop.stop_requested()) {
                co_return;
            }
            co_await store->checkConnection(true, stop);
        });
    }
}

void PreferencesWindowController::showMainPage() {
    // A refusal still brings the window up, on the page the user did not want to leave.
    if (!confirmLeaving()) {
        show();
        return;
    }
    m_selection->setSelectedTab(PreferenceTab::main);
    syncTab(preferenceTabIndex(PreferenceTab::main));
    show();
}

void PreferencesWindowController::showHistoryPage() {
    if (!confirmLeaving()) {
        show();
        return;
    }
    // The sub-page is chosen before the tab, so the activity page already points at its history
    // when it gets selected.
    m_selection->setStatsTab(0);
    m_selection->setSelectedTab(PreferenceTab::stats);
    syncTab(preferenceTabIndex(PreferenceTab::stats));
    show();
}

void PreferencesWindowController::tabActivated(int segment) {
    const auto tab = preferenceTabFromSegment(segment);
    // A segment without a tab is ignored and leaves the selection as it was.
    if (!tab) {
        return;
    }
    const auto current = m_selection->selectedTab();
    // Only going from the config page to another one asks the editor. Clicking config while it is
    // selected passes without a question, and so does main to stats.
    if (current == PreferenceTab::config && *tab != PreferenceTab::config && !confirmLeaving()) {
        // Refused: the pill slides back.
        syncTab(preferenceTabIndex(current));
        return;
    }
    m_selection->setSelectedTab(*tab);
    syncTab(preferenceTabIndex(*tab));
    refreshVisualWorkState();
}

void PreferencesWindowController::refreshVisualWorkState() {
    // Without a window nothing can be on screen, so visual work is switched off.
    if (!m_window) {
        m_selection->setVisualWorkActive(false);
        return;
    }
    const QWindow* handle = m_window->windowHandle();
    // All conditions must hold together: home page selected, window neither minimized nor hidden,
    // its native handle present and exposed, and the application active. The handle is null until
    // Qt has created the native window, hence the test before isExposed.
    const bool active = m_selection->selectedTab() == PreferenceTab::main && !m_window->isMinimized() &&
                        handle != nullptr && handle->isExposed() && m_window->isVisible() &&
                        QGuiApplication::applicationState() == Qt::ApplicationActive;
    m_selection->setVisualWorkActive(active);
}

void PreferencesWindowController::centerWindowOnScreen() {
    const auto area = screen_fit::availableArea(*m_window);
    if (!area) {
        return;
    }
    // On a small or strongly scaled screen the window gets shorter (its pages scroll) rather than
    // reaching past the screen's edge.
    const QSize size = screen_fit::fittedSize(QSize(m::kWindowWidth, m::kWindowHeight), *area);
    if (size != m_window->size()) {
        // No layout links these widgets, so each is resized by hand. With a tab band of 52, a
        // window 400 high leaves 348 for the pages.
        m_window->setFixedSize(size);
        m_root->setFixedSize(size);
        m_view->setFixedSize(size.width(), size.height() - m::kTabBandHeight);
    }
    // Comes after the resize, because the centring uses the frame's current size.
    m_window->move(screen_fit::centred(m_window->frameGeometry().size(), *area).topLeft());
}

bool PreferencesWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.get()) {
        switch (event->type()) {
        case QEvent::Close:
            if (!confirmLeaving()) {
                // Close events start out accepted, so swallowing the event alone would still let
                // the window close; ignore() is what makes close() give up.
                event->ignore();
                return true;
            }
            if (m_slots.cancelEditorTest) {
                // Runs only once leaving is agreed, so a refused close leaves a running editor
                // test alone.
                m_slots.cancelEditorTest();
            }
            // Set directly, since the window is still visible while its close event is handled and
            // refreshVisualWorkState could still answer true.
            m_selection->setVisualWorkActive(false);
            applyDockPolicy();
            break;
        case QEvent::KeyPress:
            // Reaches the window only when no control took it.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
                // close() sends a Close event back through this filter, so Escape asks the editor
                // just like the button and Ctrl+W.
                m_window->close();
                return true;
            }
            break;
        case QEvent::WindowStateChange:
        case QEvent::Expose:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ActivationChange:
            refreshVisualWorkState();
            break;
        default:
            break;
        }
    }
    // Apart from a refused close and a handled Escape, events continue to the window, which still
    // needs them for its own work.
    return QObject::eventFilter(watched, event);
}

void PreferencesWindowController::showToast(const QString& title, const QString& subtitle, double seconds) {
    ToastContent content;
    content.title = title;
    // An empty subtitle leaves the field at its default instead of storing an empty text; the view
    // model's toasts take this path.
    if (!subtitle.isEmpty()) {
        content.subtitle = subtitle;
    }
    // The icon is derived from the title's text, so rewording a title can change the icon shown
    // with it.
    content.systemImage = ToastController::statusIcon(title);
    (void)m_services.toasts.present(content, seconds);
}

} // namespace quill
