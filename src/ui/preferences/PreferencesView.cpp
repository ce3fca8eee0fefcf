/*
 * Holds the three preferences pages in scroll areas and slides them under one animated position
 * counted in pages. A tab change in the shared selection object drives it: selectedTabChanged
 * starts the slide, tells the tab bar and runs the callbacks of the page that opens. The home page
 * also carries a chevron whose place and visibility follow the scrolling content. Showing the view
 * reloads the settings and starts the Accessibility watch, and hiding it drops the watch and the
 * timers. Accessibility answers arrive through callbacks, so they are numbered and guarded against
 * a view that is gone.
 */
#include "ui/preferences/PreferencesView.h"

#include "platform/Observation.h"
#include "ui/dashboard/HomepageScrollActivityObserverView.h"
#include "ui/dashboard/HomepageScrollHintView.h"
#include "ui/dashboard/MainScrollHintVisibilityKey.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/ScrollReveal.h"
#include "ui/preferences/ConfigurationPage.h"
#include "ui/preferences/PreferenceSelection.h"
#include "ui/preferences/PreferencesMetrics.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/ShortcutTile.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

namespace quill {

namespace m = preferences_metrics;

namespace {

QScrollArea* scrollPage(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // Not a Tab stop of its own (it shows no focus); the view scrolls to what the keyboard reaches.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The scroll area takes ownership of the content and deletes it with itself.
    scroll->setWidget(content);
    // Never sideways: at a large desktop font a page may be a little wider than the window, and Qt's own
    // scrolling to what Tab reaches would move it off its left edge.
    QScrollBar* sideways = scroll->horizontalScrollBar();
    // Setting the value to 0 emits valueChanged again, and the test ends that second round.
    QObject::connect(sideways, &QScrollBar::valueChanged, sideways, [sideways](int value) {
        if (value != 0) {
            sideways->setValue(0);
        }
    });
    // A slim scroller in the page's margin, as the desktop's overlay scrollers look.
    scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 3px; "
        "min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    return scroll;
}

// Converts fractional seconds for the clock: 0.25 becomes 250,000,000 ns.
std::chrono::nanoseconds seconds(double value) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(value * 1e9));
}

} // namespace

// The position starts at the tab already selected, so the first show has no slide. It reads m_env,
// not the parameter, which has been moved from by then; m_env must stay declared before
// m_position. The pages go into m_pages in the order of preferenceTabIndex, which page() and the
// slide rely on.
PreferencesView::PreferencesView(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_env(std::move(environment))
    , m_position(m_env.clock, preferenceTabIndex(m_env.selection.selectedTab())) {
    setFixedSize(m::kWindowWidth, m::kContentHeight);

    // Home: the dashboard, a hairline, the settings.
    auto* home = new QWidget;
    auto* homeColumn = new QVBoxLayout(home);
    homeColumn->setContentsMargins(0, 0, 0, 0);
    homeColumn->setSpacing(0);
    auto* dashboard = new QWidget;
    auto* dashboardBox = new QVBoxLayout(dashboard);
    dashboardBox->setContentsMargins(0, m::kDashboardTopPadding, 0, m::kDashboardBottomPadding);
    // The layout hands the released widget to the dashboard container, which then owns it.
    dashboardBox->addWidget(
        PreferencesPageSlots::build(m_env.slots.dashboard, QStringLiteral("preferences.dashboard.slot"))
            .release());
    homeColumn->addWidget(dashboard);
    homeColumn->addWidget(new Hairline(m::kHomeHairlineInset));
    m_settings = new SettingsSectionView(m_env.model, m_env.recordingTap, m_env.clock, m_env.actions);
    homeColumn->addWidget(m_settings);
    // When the page is shorter than its viewport, the spare height gathers below the settings.
    homeColumn->addStretch(1);
    m_pages.at(0) = scrollPage(home, this);
    m_home = home;

    // The chevron over the bottom of the home page, and what tells it the user is scrolling.
    m_scrollObserver = new HomepageScrollActivityObserverView(m_env.clock, home);
    m_scrollObserver->setOnScrollingChanged(
        [this](bool scrolling) { m_env.selection.setMainScrolling(scrolling); });
    m_scrollHint = new HomepageScrollHintView(m_env.clock, m_pages.at(0));
    m_scrollHint->raise();
    // The chevron moves only while visual work is active and the user is not scrolling. The direct
    // call below sets the first state, as the signals report later changes.
    const auto hintMotion = [this] {
        m_scrollHint->setMotionActive(m_env.selection.visualWorkActive() &&
                                      !m_env.selection.isMainScrolling());
    };
    connect(&m_env.selection, &PreferenceSelection::visualWorkActiveWritten, this, hintMotion);
    connect(&m_env.selection, &PreferenceSelection::mainScrollingChanged, this, hintMotion);
    hintMotion();
    // Scrolling moves the home widget and a new size resizes it or the viewport; the filter
    // catches both. It is installed after the hint exists, because its handler uses the hint.
    home->installEventFilter(this);
    m_pages.at(0)->viewport()->installEventFilter(this);
    connect(m_pages.at(0)->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PreferencesView::refreshScrollHint);
    connect(m_pages.at(0)->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &PreferencesView::refreshScrollHint);

    m_configuration = new ConfigurationPage(
        PreferencesPageSlots::build(m_env.slots.apiEditor, QStringLiteral("preferences.apiEditor.slot")),
        m_env.openAccessibilitySettings, m_env.clock);
    m_pages.at(1) = scrollPage(m_configuration, this);

    auto activity =
        PreferencesPageSlots::build(m_env.slots.activityPage, QStringLiteral("preferences.activity.slot"));
    m_pages.at(2) = scrollPage(activity.release(), this);
    m_pages.at(2)->setAccessibleName(QStringLiteral("activity.scroll"));

    m_position.setOnFrame([this](double) { placePages(); });
    // The signal covers the whole application, so the page holding the newly focused widget is
    // looked up first; focus elsewhere, or none, scrolls nothing.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QScrollArea* page : m_pages) {
            if (now != nullptr && page->widget() != nullptr && page->widget()->isAncestorOf(now)) {
                scroll_reveal::revealIn(*page, *now, 16);
            }
        }
    });
    placeScrollHint();
    refreshScrollHint();
    connect(&m_env.selection, &PreferenceSelection::selectedTabChanged, this,
            &PreferencesView::selectedTabChanged);
    // No animation frame has run yet, so the pages need this first placement.
    placePages();
}

PreferencesView::~PreferencesView() = default;

QScrollArea& PreferencesView::page(PreferenceTab tab) const {
    return *m_pages.at(static_cast<std::size_t>(preferenceTabIndex(tab)));
}

void PreferencesView::placePages() {
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        // At position 0.25 with pages 541 wide, page 0 lies at -135 and page 1 at 406, edge to
        // edge, while page 2 is 1.75 pages away and hidden. At rest one page has distance 0 and
        // its neighbours exactly 1, which hides them.
        const double distance = static_cast<double>(i) - m_position.value();
        m_pages.at(i)->setGeometry(static_cast<int>(std::lround(distance * m::kWindowWidth)), 0,
                                   m::kWindowWidth, height());
        // A page wholly outside the window is hidden: Tab and screen readers stay on the pages shown.
        m_pages.at(i)->setVisible(std::abs(distance) < 1.0);
    }
}

bool PreferencesView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_home || watched == m_pages.at(0)->viewport()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeScrollHint();
        refreshScrollHint();
    }
    // The event is passed on after the hint has been updated, so the watched widgets still handle
    // their own moves and resizes.
    return QWidget::eventFilter(watched, event);
}

void PreferencesView::placeScrollHint() {
    const QWidget* viewport = m_pages.at(0)->viewport();
    // The viewport's geometry is in the scroll area's coordinates, the ones the hint is placed in,
    // so the chevron stays put while the content moves.
    const QRect area = viewport->geometry();
    // QRect::bottom() is the last row inside: for a top of 0 and a height of 473 it is 472, hence
    // the + 1 before the hint's height is taken off.
    m_scrollHint->move(area.x() + (area.width() - m_scrollHint->width()) / 2,
                       area.bottom() + 1 - m_scrollHint->height());
}

void PreferencesView::refreshScrollHint() {
    // The content's top and bottom in the viewport's coordinates against the viewport's height.
    const QWidget* viewport = m_pages.at(0)->viewport();
    // Scrolling down makes the home widget's y negative: content 800 high scrolled by 100 spans
    // -100 to 700.
    const bool shows =
        MainScrollHintVisibilityKey::shows(m_home->y(), m_home->y() + m_home->height(), viewport->height());
    // This runs at each scroll step, so the hint hears of changes alone. The flag starts as true,
    // which makes a false result the first one passed on.
    if (shows == m_showsMainScrollHint) {
        return;
    }
    m_showsMainScrollHint = shows;
    m_scrollHint->setPresented(shows);
}

void PreferencesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pages take their height from the view, so a new size has to be handed down to them.
    placePages();
}

void PreferencesView::selectedTabChanged(PreferenceTab tab) {
    const int index = preferenceTabIndex(tab);
    if (tab != PreferenceTab::main) {
        // Leaving the home page ends a recording without committing it.
        m_settings->shortcutTile().recorder().disappear();
    }
    const double slide = MotionPreferences::shared().reduceMotion() ? 0.0 : motion::kPageSlideSeconds;
    // The slide starts from wherever the position is now, so a tab change in the middle of a slide
    // turns from there without a jump back.
    m_position.animateTo(index, slide, motion::kStandardCurve);
    if (m_env.onTabSync) {
        m_env.onTabSync(index);
    }
    if (tab == PreferenceTab::main && m_env.slots.onHomeSelected) {
        m_env.slots.onHomeSelected();
    }
    // The editor's callback runs before the permission is read; the page shows its last known
    // state until the answer comes.
    if (tab == PreferenceTab::config) {
        if (m_env.slots.onConfigurationSelected) {
            m_env.slots.onConfigurationSelected();
        }
        refreshAccessibility();
    }
}

// The desktop may answer late (a busy bus): the page keeps what it shows until an answer comes, drops
// one older than the answer it shows, and takes no "no" from a reading left unanswered.
void PreferencesView::refreshAccessibility() {
    // With no reader the permission counts as not granted, and no reading number is used up.
    if (!m_env.readAccessibilityTrust) {
        m_hasAccessibility = false;
        m_configuration->setAccessibilityGranted(false);
        return;
    }
    const quint64 reading = ++m_accessibilityReadings;
    const QPointer<PreferencesView> self(this);
    // If readings 4 and 5 are both open and 5 answers first, the shown number becomes 5 and the
    // late 4 is dropped. An unknown answer does not raise the shown number, so an earlier reading
    // may still count. The pointer guard is needed because an answer can come after the view is
    // destroyed.
    m_env.readAccessibilityTrust([self, reading](AccessibilityTrust trust) {
        if (!self || reading <= self->m_accessibilityShown || trust == AccessibilityTrust::unknown) {
            return;
        }
        self->m_accessibilityShown = reading;
        self->m_hasAccessibility = trust == AccessibilityTrust::granted;
        self->m_configuration->setAccessibilityGranted(self->m_hasAccessibility);
    });
}

void PreferencesView::followAccessibility() {
    if (m_env.observeAccessibilityTrust) {
        const QPointer<PreferencesView> self(this);
        m_trustChanges = m_env.observeAccessibilityTrust([self] {
            if (self) {
                self->refreshAccessibility();
            }
        });
    }
    // An observer that returns null is treated like a missing one: without a notice to wait for,
    // the view falls back to reading at intervals.
    if (!m_trustChanges) {
        schedulePermissionCheck();
    }
}

// Each run reads and then schedules the next, so the chain goes on until hideEvent drops the
// handle.
void PreferencesView::schedulePermissionCheck() {
    m_permissionTimer = m_env.clock.schedule(seconds(m::kPermissionRecheckSeconds), [this] {
        refreshAccessibility();
        schedulePermissionCheck();
    });
}

void PreferencesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_env.model.reload();
    refreshAccessibility();
    // The Dock switch ignores what the load itself changes: it commits from the next turn on.
    QPointer<PreferencesView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->m_env.model.setSettingsLoaded(true);
        }
    });
    // A widget that has taken the focus by the time this fires loses it again, so the window does
    // not stay in a field the user did not choose. The handle is kept so that hiding the view
    // first can drop the reset.
    m_focusReset = m_env.clock.schedule(seconds(m::kFocusResetSeconds), [this] {
        if (QWidget* focused = window()->focusWidget()) {
            focused->clearFocus();
        }
    });
    followAccessibility();
}

void PreferencesView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // showEvent sets all three up again. A reading already under way is not recalled, and its
    // answer is still applied while the view is hidden.
    m_permissionTimer.reset();
    m_trustChanges.reset();
    m_focusReset.reset();
}

void PreferencesView::mousePressEvent(QMouseEvent* event) {
    // A click on empty space ends text editing.
    if (QWidget* focused = window()->focusWidget()) {
        focused->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

} // namespace quill
