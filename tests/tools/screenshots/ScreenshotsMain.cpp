// Renders each view in each of its states, light and dark, to PNG files for a person to look at.
// Usage: quill_screenshots <output folder> [<resources folder>]

#include "app/AboutPresenter.h"
#include "app/OnboardingWindowPresenter.h"
#include "app/PreferencesWindowPresenter.h"
#include "app/ServiceGraph.h"
#include "app/SilentToastSurface.h"
#include "app/UnavailableDesktop.h"
#include "core/async/Sleep.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/AtomicFileWriter.h"
#include "core/defaults/DefaultsStore.h"
#include "core/resources/AppResources.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/DesktopDiagnostics.h"
#include "diagnostics/Logger.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStatsModel.h"
#include "history/HistoryStore.h"
#include "input/KeyboardInputSourceMonitor.h"
#include "platform/Opener.h"
#include "platform/PermissionProbes.h"
#include "platform/Relauncher.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/secret/InMemorySecrets.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimInputSources.h"
#include "presets/CustomAPIEditor.h"
#include "presets/FakeKeychain.h"
#include "presets/FakeOfficialSession.h"
#include "presets/PresetStore.h"
#include "replacement/ToastController.h"
#include "settings/AppearanceCenter.h"
#include "settings/PermissionManager.h"
#include "settings/SettingsStore.h"
#include "ui/about/AboutView.h"
#include "ui/about/AboutWindowController.h"
#include "ui/activity/ActivityChart.h"
#include "ui/activity/ActivityPage.h"
#include "ui/activity/ActivityPageModel.h"
#include "ui/apieditor/CustomAPISettingsView.h"
#include "ui/capture/CaptureOverlayModel.h"
#include "ui/capture/CaptureOverlayView.h"
#include "ui/dashboard/BrandRow.h"
#include "ui/dashboard/CompactLogo.h"
#include "ui/dashboard/EarlyBirdBadge.h"
#include "ui/dashboard/HomeDashboard.h"
#include "ui/dashboard/HomepageScrollHintView.h"
#include "ui/dashboard/ParticleField.h"
#include "ui/dashboard/PrimaryGesturePrompt.h"
#include "ui/dashboard/SpacebarKeycap.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/SettingsSectionHeader.h"
#include "ui/kit/SmallPillToggle.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TextLinkButton.h"
#include "ui/kit/Theme.h"
#include "ui/menu/AppearanceApplier.h"
#include "ui/menu/BundledFonts.h"
#include "ui/onboarding/PermissionOnboardingModel.h"
#include "ui/onboarding/PermissionOnboardingView.h"
#include "ui/preferences/ConfigurationPage.h"
#include "ui/preferences/PermissionCard.h"
#include "ui/preferences/PreferenceSelection.h"
#include "ui/preferences/PreferencesMetrics.h"
#include "ui/preferences/PreferencesTabControl.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/PreferencesWindowController.h"
#include "ui/preferences/SettingsSectionView.h"
#include "ui/preferences/ShortcutRecordingTap.h"
#include "ui/preferences/ShortcutTile.h"
#include "ui/toast/ToastView.h"
#include "ui/toast/ToastWindow.h"
#include "ui/tutorial/FirstRunTutorialModel.h"
#include "ui/tutorial/FirstRunTutorialView.h"
#include "ui/update/UpdateManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <unistd.h>

namespace {

using namespace quill;
using namespace std::chrono_literals;

QString g_outputDir;
/// Put before the light/dark suffix of the pictures taken at a larger desktop font.
QString g_fontTag;

// A backdrop like a desktop behind the view, so that shadows and translucency show.
QImage onBackdrop(const QPixmap& view, ColorScheme scheme) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(view.devicePixelRatio());
    image.fill(scheme == ColorScheme::dark ? QColor(43, 45, 49) : QColor(216, 220, 227));
    QPainter painter(&image);
    painter.drawPixmap(0, 0, view);
    return image;
}

void save(const QImage& image, const QString& name) {
    const QString path = QDir(g_outputDir).filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        QTextStream(stderr) << "could not write " << path << '\n';
    }
}

QString suffix() {
    return g_fontTag +
           (theme::scheme() == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
}

ToastContent titleToast(const QString& title, std::optional<QString> subtitle = std::nullopt) {
    ToastContent content;
    content.title = title;
    content.subtitle = std::move(subtitle);
    content.systemImage = ToastController::statusIcon(title);
    content.suppressesTitle = ToastController::iconOnlyStatuses().contains(title);
    content.showsProgress = title == QStringLiteral("翻译中…");
    return content;
}

std::vector<std::pair<QString, ToastContent>> toastStates() {
    std::vector<std::pair<QString, ToastContent>> states;
    states.emplace_back(QStringLiteral("translating"), titleToast(QStringLiteral("翻译中…")));
    states.emplace_back(QStringLiteral("cancelled-icon-only"), titleToast(QStringLiteral("已取消")));
    ToastContent unchanged;
    unchanged.systemImage = QStringLiteral("checkmark");
    unchanged.accessibilityLabel = QStringLiteral("当前句无需修改");
    states.emplace_back(QStringLiteral("unchanged-icon-only"), unchanged);
    ToastContent wideMarker = unchanged;
    wideMarker.statusMarker = QStringLiteral("(=^･ω･^=)");
    states.emplace_back(QStringLiteral("custom-marker-icon-only"), wideMarker);
    states.emplace_back(QStringLiteral("failure"),
                        titleToast(QStringLiteral("网络连接失败"), QStringLiteral("请检查网络后重试")));
    ToastContent abstain = titleToast(QStringLiteral("这段拼音可能有多种意思"),
                                      QStringLiteral("把意思写完整，或改用中文后重试"));
    states.emplace_back(QStringLiteral("abstain"), abstain);
    ToastContent result;
    result.title = QStringLiteral("翻译完成");
    result.systemImage = QStringLiteral("checkmark.circle");
    result.primaryText = QStringLiteral("Could you send me the report by Friday?");
    result.chineseTranslation = QStringLiteral("你能在周五之前把报告发给我吗？");
    states.emplace_back(QStringLiteral("result"), result);
    ToastContent longResult = result;
    longResult.primaryText = QStringLiteral(
        "I wanted to let you know that the quarterly numbers came in higher than expected, and the team "
        "would like "
        "to present them at the next board meeting together with the revised forecast for the coming year.");
    longResult.secondaryText = QStringLiteral("我想告诉你季度数据比预期高，团队希望在下次董事会上连同明年的修"
                                              "订预测一起汇报，请提前准备好相关材料和说明。");
    states.emplace_back(QStringLiteral("result-truncated"), longResult);
    ToastContent diff;
    diff.title = QStringLiteral("修改完成");
    diff.suppressesTitle = true;
    diff.systemImage = QStringLiteral("checkmark.circle");
    diff.diffRuns = QList<TextDiffRun>{
        {QStringLiteral("She "), TextDiffStyle::unchanged},
        {QStringLiteral("go "), TextDiffStyle::deleted},
        {QStringLiteral("goes "), TextDiffStyle::inserted},
        {QStringLiteral("to school every "), TextDiffStyle::unchanged},
        {QStringLiteral("days"), TextDiffStyle::deleted},
        {QStringLiteral("day"), TextDiffStyle::inserted},
        {QStringLiteral("."), TextDiffStyle::unchanged},
    };
    diff.chineseTranslation = QStringLiteral("她每天去上学。");
    states.emplace_back(QStringLiteral("diff"), diff);
    ToastContent copied;
    copied.title = QStringLiteral("已复制");
    copied.systemImage = QStringLiteral("doc.on.doc");
    copied.chineseTranslation = QStringLiteral("译文已复制到剪贴板，可直接粘贴使用");
    copied.stacksStatus = true;
    states.emplace_back(QStringLiteral("stacked-copied"), copied);
    ToastContent stackedPlain;
    stackedPlain.stacksStatus = true;
    stackedPlain.chineseTranslation = QStringLiteral("语法检查完成，无需修改");
    states.emplace_back(QStringLiteral("stacked-icon-only-title"), stackedPlain);
    states.emplace_back(QStringLiteral("suppressed-with-subtitle"),
                        titleToast(QStringLiteral("已取消"), QStringLiteral("不会显示")));
    states.emplace_back(QStringLiteral("update"), titleToast(QStringLiteral("发现新版本 2.1")));
    return states;
}

void renderToasts(VirtualClock& clock) {
    for (const auto& [name, content] : toastStates()) {
        ToastView view(clock);
        view.setContent(content, ToastController::cardWidth(content));
        view.resize(view.fittingSize());
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("toast-") + name + suffix());
    }
    // The pulse at its faint end, and held still with reduced motion.
    ToastView pulsing(clock);
    pulsing.setContent(titleToast(QStringLiteral("翻译中…")), 328);
    pulsing.resize(pulsing.fittingSize());
    clock.advance(550ms);
    save(onBackdrop(pulsing.grab(), theme::scheme()),
         QStringLiteral("toast-translating-pulse-low") + suffix());
    MotionPreferences::shared().setReduceMotion(true);
    save(onBackdrop(pulsing.grab(), theme::scheme()),
         QStringLiteral("toast-translating-reduce-motion") + suffix());
    MotionPreferences::shared().setReduceMotion(false);
}

QLabel* rowLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(fonts::brand(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::resolve(system_colors::kPrimaryLabel));
    label->setPalette(palette);
    return label;
}

void renderSettingsControls(VirtualClock& clock) {
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, theme::resolve(system_colors::kWindowBackground));
    panel.setPalette(palette);
    panel.setFixedWidth(420);
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(new SettingsSectionHeader(QStringLiteral("General")));
    auto* on = new SmallPillToggle(clock);
    on->setChecked(true);
    column->addWidget(new SettingsRow(rowLabel(QStringLiteral("Launch at login")), on));
    column->addWidget(new Hairline(4));
    column->addWidget(new SettingsRow(rowLabel(QStringLiteral("实时转换")), new SmallPillToggle(clock)));
    column->addWidget(new Hairline(0));
    auto* disabled = new SmallPillToggle(clock);
    disabled->setEnabled(false);
    column->addWidget(new SettingsRow(rowLabel(QStringLiteral("Show in dock (disabled)")), disabled));
    column->addSpacing(16);
    column->addWidget(new SettingsSectionHeader(QStringLiteral("外观")));
    column->addWidget(
        new SettingsRow(rowLabel(QStringLiteral("Link")),
                        new TextLinkButton(QStringLiteral("用户协议"), fonts::system(10, QFont::Light),
                                           system_colors::kSecondaryLabel, clock)));
    clock.advance(1s);
    panel.adjustSize();
    save(panel.grab().toImage(), QStringLiteral("settings-controls") + suffix());
}

// The about window as its controller builds it.
void renderAbout(VirtualClock& clock) {
    AboutWindowController about(
        [] {
            return AboutDetails::from(
                QCoreApplication::applicationVersion(), QStringLiteral("128"),
                QStringLiteral("3f2a9c0d1e4b5a6978c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6"));
        },
        {}, clock);
    about.show();
    QCoreApplication::processEvents();
    save(onBackdrop(about.window()->grab(), theme::scheme()), QStringLiteral("about") + suffix());
    about.window()->close();
}

/// Whether the test grants Accessibility.
class GrantedProbes final : public PermissionProbes {
public:
    [[nodiscard]] bool accessibilityTrusted(bool) override { return trusted; }
    [[nodiscard]] bool activeEventTapAvailable() override { return true; }
    bool trusted = true;
};

class NoAbout final : public AboutPresenter {
public:
    void showAbout() override {}
};

/// Conversions and typing on the days before `now`, as the activity pages show them.
void seedActivity(VirtualClock& clock, HistoryStore& store, DesktopTypingActivity& typing,
                  const QDateTime& now);

// The preferences window in its pages and states, on a desktop-like backdrop, composed as the
// application composes it: its presenter over a service graph on the simulated desktop, with the
// dashboard, the custom-API editor and the activity page in their slots.
class PreferencesScenes {
public:
    PreferencesScenes(VirtualClock& clock, Logger& logger)
        : m_clock(clock)
        , m_logger(logger)
        , m_defaults(damagedSettingsFile(m_folder), {},
                     AtomicFileWriter([this](int fd, const void* data, size_t size) {
                         if (m_refuseWrites) {
                             errno = EACCES; // as a config folder of mode 0500 refuses them
                             return ssize_t{-1};
                         }
                         return ::write(fd, data, size);
                     }))
        , m_desktop(clock)
        , m_trace(clock)
        , m_updates(logger)
        , m_recordingTap(m_desktop.eventTap()) {
        const QTimeZone zone = QTimeZone::utc();
        HistoryStore::Options historyOptions;
        historyOptions.databasePath = m_folder.filePath(QStringLiteral("history.sqlite"));
        historyOptions.clock = &clock;
        historyOptions.defaults = &m_defaults;
        historyOptions.timeZone = zone;
        historyOptions.logger = &logger;
        m_history = std::make_unique<HistoryStore>(historyOptions);
        DesktopTypingActivity::Options typingOptions;
        typingOptions.filePath = m_folder.filePath(QStringLiteral("typing-activity.json"));
        typingOptions.clock = &clock;
        typingOptions.timeZone = zone;
        typingOptions.logger = &logger;
        m_typing = std::make_unique<DesktopTypingActivity>(typingOptions);
        const QDateTime now(QDate(2025, 3, 12), QTime(15, 30), Qt::UTC);
        seedActivity(clock, *m_history, *m_typing, now);

        const DesktopBackends backends{.eventTap = &m_desktop.eventTap(),
                                       .keyPoster = &m_desktop.keyPoster(),
                                       .hotKeys = &m_desktop.hotKeys(),
                                       .workspace = &m_desktop,
                                       .inputSources = &m_desktop.inputSources(),
                                       .secureInput = &m_desktop.secureInput(),
                                       .accessibility = &m_desktop.accessibility(),
                                       .pasteboard = &m_desktop.pasteboard(),
                                       .secrets = &m_secrets,
                                       .permissionProbes = &m_probes,
                                       .systemInfo = &m_systemInfo,
                                       .opener = &m_unavailable,
                                       .relauncher = &m_unavailable,
                                       .clock = &clock};
        m_graph = std::make_unique<ServiceGraph>(ServiceGraph::Dependencies{
            .desktop = backends,
            .logger = logger,
            .defaults = m_defaults,
            .trace = m_trace,
            .history = *m_history,
            .typingActivity = *m_typing,
            .makeToastSurface = [] { return std::make_unique<SilentToastSurface>(); },
            .officialBaseURL = QStringLiteral("https://127.0.0.1:9"),
            .makePathMonitor = {},
            .detector = {},
            .decoder = {},
            .ownProcessID = 1,
            .appVersion = QCoreApplication::applicationVersion(),
            .diagnosticsExportDirectory = m_folder.filePath(QStringLiteral("diagnostics")),
            .axExecutor = AXBackendExecutor::inlineCalls(),
        });
        m_presenter = std::make_unique<PreferencesWindowPresenter>(*m_graph, *m_history, m_updates,
                                                                   m_recordingTap, m_about);
    }

    ~PreferencesScenes() {
        m_presenter.reset();
        m_clock.advance(std::chrono::seconds(30));
        m_graph.reset();
        m_typing.reset();
        m_history->drainWrites();
        m_history.reset();
    }

    void render() {
        m_probes.trusted = true;
        PreferencesWindowController& controller = m_presenter->controller();
        QWidget& window = controller.window();
        controller.showMainPage();
        settle();
        shoot(window, QStringLiteral("preferences-home"));
        keyboardWalk(window, controller.tabControl(), QStringLiteral("preferences-home-keyboard"), 5);
        controller.view().page(PreferenceTab::main).verticalScrollBar()->setValue(0);

        // The whole home page, taller than the window.
        auto& home = controller.view().page(PreferenceTab::main);
        QWidget* content = home.widget();
        content->resize(content->width(), content->sizeHint().height());
        save(onBackdrop(content->grab(), theme::scheme()),
             QStringLiteral("preferences-home-full") + suffix());

        home.verticalScrollBar()->setValue(home.verticalScrollBar()->maximum());
        settle();
        shoot(window, QStringLiteral("preferences-home-scrolled"));
        home.verticalScrollBar()->setValue(0);

        auto& section = controller.view().settingsSection();
        controller.model().setCustomInlineFeedbackEnabled(true);
        (void)controller.model().setCustomInlineLoadingText(QStringLiteral("(=^･ω･^=)"));
        settle();
        section.resize(content->width(), section.sizeHint().height());
        save(onBackdrop(section.grab(), theme::scheme()),
             QStringLiteral("preferences-settings-custom-feedback") + suffix());
        controller.model().setCustomInlineFeedbackEnabled(false);

        // The recorder tile: idle, recording, recording with a candidate.
        ShortcutTile& tile = section.shortcutTile();
        saveTile(tile, QStringLiteral("preferences-recorder-idle"));
        tile.recorder().activate();
        settle();
        saveTile(tile, QStringLiteral("preferences-recorder-recording"));
        m_clock.advance(std::chrono::milliseconds(1200));
        saveTile(tile, QStringLiteral("preferences-recorder-recording-breath"));
        tile.recorder().keyDown(keys::kT, HotKeyConfig::Modifiers{ModifierKey::option}, false);
        saveTile(tile, QStringLiteral("preferences-recorder-candidate"));
        tile.recorder().keyDown(keys::kReturn, {}, false);
        settle();
        saveTile(tile, QStringLiteral("preferences-recorder-committed"));

        controller.tabActivated(1);
        m_clock.advance(std::chrono::milliseconds(400));
        settle();
        shoot(window, QStringLiteral("preferences-config-granted"));
        keyboardWalk(window, controller.tabControl(), QStringLiteral("preferences-config-keyboard"), 8);
        controller.view().page(PreferenceTab::config).verticalScrollBar()->setValue(0);
        m_probes.trusted = false;
        controller.view().refreshAccessibility();
        shoot(window, QStringLiteral("preferences-config-not-granted"));

        controller.tabActivated(2);
        m_clock.advance(std::chrono::milliseconds(400));
        settle();
        shoot(window, QStringLiteral("preferences-activity"));
        keyboardWalk(window, controller.tabControl(), QStringLiteral("preferences-activity-keyboard"), 10);
        controller.view().page(PreferenceTab::stats).verticalScrollBar()->setValue(0);
        auto& activity = controller.view().page(PreferenceTab::stats);
        activity.verticalScrollBar()->setValue(activity.verticalScrollBar()->maximum());
        settle();
        shoot(window, QStringLiteral("preferences-activity-scrolled"));
        activity.verticalScrollBar()->setValue(0);

        // Mid-slide from the activity page back home.
        controller.tabActivated(0);
        m_clock.advance(std::chrono::milliseconds(170));
        shoot(window, QStringLiteral("preferences-slide"));
        m_clock.advance(std::chrono::milliseconds(400));
        renderRefusals(controller, window);
        window.close();
    }

    /// Writes the config folder or the keyring refused, each told where the user was looking: the
    /// grammar-correction switch and the retention limit at the window's lower edge, and a new
    /// configuration saved from the question asked on leaving its page.
    void renderRefusals(PreferencesWindowController& controller, QWidget& window) {
        m_refuseWrites = true;
        auto& home = controller.view().page(PreferenceTab::main);
        QWidget& toggle = controller.view().settingsSection().proofreadToggle();
        scrollToLowerEdge(home, toggle);
        shoot(window, QStringLiteral("preferences-home-proofread-at-edge"));
        toggle.setFocus(Qt::OtherFocusReason);
        qobject_cast<QAbstractButton*>(&toggle)->click();
        settle();
        shoot(window, QStringLiteral("preferences-home-proofread-not-saved"));
        home.verticalScrollBar()->setValue(0);

        controller.tabActivated(2);
        m_clock.advance(std::chrono::milliseconds(400));
        settle();
        auto& activity = controller.view().page(PreferenceTab::stats);
        auto* field = named<QLineEdit>(*activity.widget(), QStringLiteral("最多保留"));
        if (field != nullptr) {
            scrollToLowerEdge(activity, *field);
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
            type(*field, QStringLiteral("200"));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &enter);
            settle();
            shoot(window, QStringLiteral("preferences-activity-retention-not-saved"));
            field->clearFocus();
        }
        activity.verticalScrollBar()->setValue(0);
        m_refuseWrites = false;

        // A locked keyring: the key of a new configuration is refused.
        controller.tabActivated(1);
        m_clock.advance(std::chrono::milliseconds(400));
        settle();
        if (auto* add = named<QAbstractButton>(window, QStringLiteral("新建配置"))) {
            add->click();
            settle();
        }
        for (const auto& [title, text] :
             {std::pair{QStringLiteral("Base URL"), QStringLiteral("https://api.example.com/v1")},
              std::pair{QStringLiteral("模型 ID"), QStringLiteral("gpt-4o-mini")},
              std::pair{QStringLiteral("API Key"), QStringLiteral("sk-screens-fedcba9876543210")}}) {
            if (auto* edit = named<QLineEdit>(window, title)) {
                edit->setFocus(Qt::OtherFocusReason);
                type(*edit, text);
            }
        }
        settle();
        controller.view().page(PreferenceTab::config).verticalScrollBar()->setValue(0);
        m_secrets.setFault(secret::InMemorySecrets::Operation::Add, secret_status::kInteractionNotAllowed);
        m_secrets.setFault(secret::InMemorySecrets::Operation::Update, secret_status::kInteractionNotAllowed);
        // The question on leaving the page, answered "保存" as the user would.
        QTimer::singleShot(0, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box == nullptr || !box->isVisible()) {
                    continue;
                }
                settle();
                save(onBackdrop(box->grab(), theme::scheme()),
                     QStringLiteral("preferences-config-leave-question") + suffix());
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == QStringLiteral("保存")) {
                        button->click();
                    }
                }
            }
        });
        controller.tabActivated(0);
        settle();
        shoot(window, QStringLiteral("preferences-config-leave-key-not-saved"));
        m_secrets.setFault(secret::InMemorySecrets::Operation::Add, secret_status::kSuccess);
        m_secrets.setFault(secret::InMemorySecrets::Operation::Update, secret_status::kSuccess);
        if (auto* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        // The draft is dropped when the window closes.
        QTimer::singleShot(0, [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
                    for (QAbstractButton* button : box->buttons()) {
                        if (button->text() == QStringLiteral("放弃修改")) {
                            button->click();
                        }
                    }
                }
            }
        });
    }

    /// The onboarding window of a first start, from the presenter the application shows it with.
    void renderOnboardingWindow() {
        OnboardingWindowPresenter onboarding(*m_graph);
        onboarding.configure(TutorialHooks{}, [] {});
        m_probes.trusted = false;
        onboarding.show(AccessibilityOnboardingContext::initialAuthorization, false, OnboardingFocus::take);
        settle();
        QWidget* onboardingWindow = nullptr;
        QMessageBox* notice = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == QStringLiteral("权限设置")) {
                onboardingWindow = window;
            }
        }
        if (onboardingWindow != nullptr) {
            notice = onboardingWindow->findChild<QMessageBox*>();
        }
        if (onboardingWindow != nullptr && notice != nullptr) {
            // The settings file set aside at start, told over the first window; the window as it is
            // once the box is closed.
            QImage composed = onBackdrop(onboardingWindow->grab(), theme::scheme());
            const QPixmap box = notice->grab();
            {
                QPainter painter(&composed);
                painter.fillRect(composed.rect(), QColor(0, 0, 0, 60));
            }
            QImage both(composed.width() + box.width() + 24, std::max(composed.height(), box.height()),
                        QImage::Format_ARGB32);
            both.fill(theme::scheme() == ColorScheme::dark ? QColor(43, 45, 49) : QColor(216, 220, 227));
            {
                QPainter painter(&both);
                painter.drawImage(0, 0, composed);
                painter.drawPixmap(composed.width() + 24, 0, box);
            }
            save(both, QStringLiteral("onboarding-window-settings-set-aside") + suffix());
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(notice, &enter);
            settle();
        }
        if (onboardingWindow != nullptr) {
            shoot(*onboardingWindow, QStringLiteral("onboarding-window"));
            onboardingWindow->hide();
        }
    }

private:
    void settle() {
        QCoreApplication::processEvents();
        m_clock.advance(std::chrono::milliseconds(500));
        QCoreApplication::processEvents();
    }

    static void shoot(QWidget& window, const QString& name) {
        save(onBackdrop(window.grab(), theme::scheme()), name + suffix());
    }

    template <typename Widget> static Widget* named(QWidget& root, const QString& name) {
        for (Widget* widget : root.findChildren<Widget*>()) {
            if (widget->isVisible() && widget->accessibleName() == name) {
                return widget;
            }
        }
        return nullptr;
    }

    /// Types `text` into `field` as keys would.
    static void type(QLineEdit& field, const QString& text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&field, &key);
    }

    /// Scrolls `page` until `widget`'s row ends just above the window's lower edge.
    void scrollToLowerEdge(QScrollArea& page, QWidget& widget) {
        settle();
        const int bottom = widget.mapTo(page.widget(), QPoint(0, widget.height())).y() + 8;
        page.verticalScrollBar()->setValue(bottom - page.viewport()->height());
        settle();
    }

    /// Where the keyboard is: `start` focused, then after each of `stops` presses of Tab.
    void keyboardWalk(QWidget& window, QWidget& start, const QString& name, int stops) {
        QApplication::setActiveWindow(&window);
        start.setFocus(Qt::TabFocusReason);
        for (int i = 0; i <= stops; ++i) {
            if (i > 0) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(QApplication::focusWidget(), &tab);
            }
            settle();
            shoot(window, name + QStringLiteral("-%1").arg(i, 2, 10, QLatin1Char('0')));
        }
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
    }

    static void saveTile(ShortcutTile& tile, const QString& name) {
        QWidget* row = tile.parentWidget();
        save(onBackdrop(row->grab(), theme::scheme()), name + suffix());
    }

    /// A settings file with a stray byte after its record, which the store sets aside at start.
    static QString damagedSettingsFile(const QTemporaryDir& folder) {
        const QString path = folder.filePath(QStringLiteral("defaults.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("{\"QXLegalAgreementAcceptedV1\": true}x");
        }
        return path;
    }

    VirtualClock& m_clock;
    Logger& m_logger;
    QTemporaryDir m_folder;
    bool m_refuseWrites = false;
    DefaultsStore m_defaults;
    sim::SimDesktop m_desktop;
    GrantedProbes m_probes;
    secret::InMemorySecrets m_secrets;
    linux_platform::LinuxSystemInfo m_systemInfo;
    UnavailableDesktop m_unavailable;
    DesktopDiagnosticTrace m_trace;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<DesktopTypingActivity> m_typing;
    std::unique_ptr<ServiceGraph> m_graph;
    UpdateManager m_updates;
    ShortcutRecordingTap m_recordingTap;
    NoAbout m_about;
    std::unique_ptr<PreferencesWindowPresenter> m_presenter;
};

void renderPreferences(VirtualClock& clock, Logger& logger) {
    PreferencesScenes scenes(clock, logger);
    scenes.render();
    scenes.renderOnboardingWindow();
}

/// A window-coloured panel around a page, the width the preferences window gives its pages. With a
/// clock, each shot waits on it for the page's changes to finish moving.
class PagePanel {
public:
    PagePanel(QWidget& page, int width, int margin, VirtualClock* clock = nullptr)
        : m_clock(clock) {
        m_panel.setAutoFillBackground(true);
        QPalette palette = m_panel.palette();
        palette.setColor(QPalette::Window, theme::resolve(system_colors::kWindowBackground));
        m_panel.setPalette(palette);
        m_panel.setFixedWidth(width);
        auto* column = new QVBoxLayout(&m_panel);
        column->setContentsMargins(margin, margin, margin, margin);
        page.setParent(&m_panel);
        column->addWidget(&page);
        m_panel.setAttribute(Qt::WA_DontShowOnScreen);
        m_panel.show();
    }
    ~PagePanel() {
        // The page belongs to its caller.
        if (auto* page = m_panel.layout()->itemAt(0)->widget()) {
            page->setParent(nullptr);
        }
    }
    void shoot(const QString& name) {
        QCoreApplication::processEvents();
        if (m_clock != nullptr) {
            m_clock->advance(std::chrono::milliseconds(400));
            QCoreApplication::processEvents();
        }
        m_panel.adjustSize();
        m_panel.resize(m_panel.width(), m_panel.sizeHint().height());
        QCoreApplication::processEvents();
        save(m_panel.grab().toImage(), name + suffix());
    }

private:
    VirtualClock* m_clock;
    QWidget m_panel;
};

/// Answers every question of the editor without a window.
class QuietPrompts final : public CustomAPIEditorPrompts {
public:
    LeaveChoice askToSaveChanges(const QString&, const QString&) override { return LeaveChoice::discard; }
    bool confirmRemoval(const QString&, const QString&) override { return true; }
    std::optional<QString> askForName(const QString&, const QString&) override { return std::nullopt; }
};

QCoro::Task<TranslationResult> scriptedTest(VirtualClock& clock, TranslationResult result,
                                            std::stop_token stop) {
    co_await sleepFor(clock, std::chrono::seconds(1), stop);
    co_return result;
}

void settle(VirtualClock& clock, std::chrono::milliseconds by = std::chrono::milliseconds(0)) {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    clock.advance(by);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

void renderApiEditor(VirtualClock& clock) {
    DefaultsStore defaults;
    test::FakeKeychain keychain;
    test::FakeOfficialSession session(clock);
    Logger::Options logOptions;
    logOptions.logDirectory = QDir(g_outputDir).filePath(QStringLiteral("logs"));
    Logger logger(logOptions);
    PresetStore store(PresetStore::Dependencies{defaults, keychain, logger, session, clock, {}});
    QuietPrompts prompts;
    TranslationResult next = TranslationOutcome::unchanged();
    CustomAPIEditor editor(
        store,
        [&clock, &next](LLMConnectionSnapshot, std::stop_token stop) {
            return scriptedTest(clock, next, std::move(stop));
        },
        prompts, clock);
    CustomAPISettingsView view(editor, store, clock);
    PagePanel panel(view, 560, 24, &clock);
    panel.shoot(QStringLiteral("apieditor-empty"));

    editor.create();
    panel.shoot(QStringLiteral("apieditor-new-draft"));
    editor.update([](APIPreset& p) {
        p.baseURL = QStringLiteral("http://192.168.1.20:8080/v1");
        p.modelName = QStringLiteral("qwen2.5");
    });
    panel.shoot(QStringLiteral("apieditor-invalid-base"));

    editor.update([](APIPreset& p) {
        p.baseURL = QStringLiteral("https://api.deepseek.com/v1");
        p.modelName = QStringLiteral("deepseek-chat");
    });
    editor.updateKey(QStringLiteral("sk-screenshot-0123456789abcdef"));
    (void)editor.save(true);
    editor.create();
    editor.update([](APIPreset& p) {
        p.provider = LLMProvider::anthropic;
        p.baseURL = QStringLiteral("https://api.anthropic.com/v1");
        p.modelName = QStringLiteral("claude-sonnet-4");
    });
    editor.updateKey(QStringLiteral("sk-ant-screenshot-0123456789"));
    (void)editor.save(false);
    panel.shoot(QStringLiteral("apieditor-saved-pills"));

    editor.select(store.presets().front());
    editor.beginEditing();
    view.setShowKey(true);
    panel.shoot(QStringLiteral("apieditor-editing-active-key-shown"));
    view.setShowKey(false);

    TranslationOutput output;
    output.text = QStringLiteral("I am learning English.");
    next = TranslationOutcome::ok(output);
    editor.test();
    settle(clock);
    panel.shoot(QStringLiteral("apieditor-testing"));
    settle(clock, std::chrono::milliseconds(1000));
    panel.shoot(QStringLiteral("apieditor-test-succeeded"));
    settle(clock, std::chrono::milliseconds(2100));

    next = fail(TranslationError{
        QStringLiteral("认证失败，请检查 API Key"),
        QStringLiteral("阶段：HTTP\nHTTP：401\n服务端错误码：invalid_api_key\n服务端信息：Incorrect "
                       "API key provided: [已隐藏]")});
    editor.update([](APIPreset& p) { p.modelName = QStringLiteral("deepseek-reasoner"); });
    editor.test();
    settle(clock, std::chrono::milliseconds(1000));
    panel.shoot(QStringLiteral("apieditor-test-failed"));
    view.setDetailsExpanded(true);
    panel.shoot(QStringLiteral("apieditor-test-failed-details"));
    editor.discard();

    // A deletion whose key the keyring would not let go of: told under the pills.
    keychain.saveFaults[QStringLiteral("quillorane.apiKey")] = secret_status::kAuthFailed;
    (void)editor.remove(store.presets().back());
    settle(clock);
    panel.shoot(QStringLiteral("apieditor-deleted-key-kept"));

    // Then a new configuration the keyring refuses: told under the buttons, nothing saved.
    editor.create();
    editor.update([](APIPreset& p) {
        p.baseURL = QStringLiteral("https://api.openai.com/v1");
        p.modelName = QStringLiteral("gpt-4o-mini");
    });
    editor.updateKey(QStringLiteral("sk-screenshot-fedcba9876543210"));
    settle(clock);
    for (auto* button : view.findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("保存并使用")) {
            button->click();
        }
    }
    settle(clock);
    panel.shoot(QStringLiteral("apieditor-save-refused"));
}

void seedActivity(VirtualClock& clock, HistoryStore& store, DesktopTypingActivity& typing,
                  const QDateTime& now) {
    const struct {
        int daysAgo;
        int minutes;
        const char16_t* original;
        const char16_t* translation;
    } rows[] = {
        {9, 600, u"wo xiang qu kan dian ying", u"I want to go see a movie."},
        {5, 540, u"明天的会议改到下午三点", u"Tomorrow's meeting has moved to 3 p.m."},
        {5, 560, u"zhe ge fang an ke yi", u"This plan works."},
        {1, 700, u"请帮我检查一下这段代码", u"Please help me review this code."},
        {1, 720, u"xie xie ni de bang zhu", u"Thank you for your help."},
        {0, 600, u"我们下周一起吃饭吧", u"Let's have dinner together next week."},
        {0, 840, u"这个功能什么时候上线",
         u"When will this feature go live? It has been requested by many of our users for a long time."},
        {0, 900, u"ni hao", u"Hello."},
    };
    for (const auto& row : rows) {
        clock.setWallTime(
            QDateTime(now.date().addDays(-row.daysAgo), QTime(0, 0), Qt::UTC).addSecs(row.minutes * 60));
        store.insert(QString::fromUtf16(row.original), QString::fromUtf16(row.translation), std::nullopt,
                     800);
        store.drainWrites();
        settle(clock);
    }
    clock.setWallTime(now);
    for (int day = 0; day < 9; ++day) {
        typing.add(40 + day * 17 % 90, QDateTime(now.date().addDays(-day), QTime(10, 0), Qt::UTC));
    }
    (void)typing.flush();
    settle(clock);
}

void renderUnreadableHistory(VirtualClock& clock, const QTemporaryDir& home, DefaultsStore& defaults,
                             Logger& logger);

void renderActivity(VirtualClock& clock) {
    QTemporaryDir home;
    const QTimeZone zone = QTimeZone::utc();
    const QDateTime now(QDate(2025, 3, 12), QTime(15, 30), Qt::UTC);
    DefaultsStore defaults;
    Logger::Options logOptions;
    logOptions.logDirectory = QDir(g_outputDir).filePath(QStringLiteral("logs"));
    Logger logger(logOptions);
    HistoryStore::Options storeOptions;
    storeOptions.databasePath = home.filePath(QStringLiteral("history.sqlite"));
    storeOptions.clock = &clock;
    storeOptions.defaults = &defaults;
    storeOptions.timeZone = zone;
    storeOptions.logger = &logger;
    HistoryStore store(storeOptions);
    DesktopTypingActivity::Options typingOptions;
    typingOptions.filePath = home.filePath(QStringLiteral("typing-activity.json"));
    typingOptions.clock = &clock;
    typingOptions.timeZone = zone;
    typingOptions.logger = &logger;
    DesktopTypingActivity typing(typingOptions);
    SettingsStore settings(defaults);
    clock.setWallTime(now);
    HistoryStatsModel stats(store, typing, clock);
    ActivityPageModel model(ActivityPageModel::Dependencies{stats, settings, defaults, clock, zone, {}});
    ActivityPage page(model, clock, {}, zone);
    PagePanel panel(page, preferences_metrics::kWindowWidth, 0, &clock);
    panel.shoot(QStringLiteral("activity-empty"));

    seedActivity(clock, store, typing, now);
    model.appeared();
    store.drainWrites(); // the statistics are read on the store's queue
    settle(clock);
    panel.shoot(QStringLiteral("activity-history"));
    model.toggleDay(QStringLiteral("昨天"));
    page.chart().selectColumn(6);
    panel.shoot(QStringLiteral("activity-history-yesterday-open-selected"));
    page.chart().setRange(TypingChartRange::month);
    page.chart().selectColumn(3);
    panel.shoot(QStringLiteral("activity-month-future-week"));
    model.setChartMetric(ActivityPageModel::kTypingMetric);
    model.setStatsTab(1);
    panel.shoot(QStringLiteral("activity-typing-vocabulary"));
    page.chart().setSnapshot(stats.typing(), true);
    panel.shoot(QStringLiteral("activity-typing-unavailable"));
    model.setChartMetric(ActivityPageModel::kConversionsMetric);
    model.setStatsTab(0);
    {
        // A history that takes no new rows (a read-only folder), refused as the folder would.
        SQLite::Database db(storeOptions.databasePath.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'refused'); END");
        store.insert(QStringLiteral("ni hao"), QStringLiteral("Hello."), std::nullopt, 800);
        store.drainWrites();
        settle(clock);
        panel.shoot(QStringLiteral("activity-history-not-writable"));
        db.exec("DROP TRIGGER refuse");
    }
    model.clearHistory();
    store.drainWrites();
    settle(clock);
    store.drainWrites();
    settle(clock);
    model.setStatsTab(1);
    model.setStatsTab(0);
    panel.shoot(QStringLiteral("activity-cleared"));
    renderUnreadableHistory(clock, home, defaults, logger);
}

// A history file that cannot be opened (a folder in its place), right after a conversion.
void renderUnreadableHistory(VirtualClock& clock, const QTemporaryDir& home, DefaultsStore& defaults,
                             Logger& logger) {
    const QTimeZone zone = QTimeZone::utc();
    const QString path = home.filePath(QStringLiteral("unusable/history.sqlite"));
    QDir().mkpath(path);
    HistoryStore::Options storeOptions;
    storeOptions.databasePath = path;
    storeOptions.clock = &clock;
    storeOptions.defaults = &defaults;
    storeOptions.timeZone = zone;
    storeOptions.logger = &logger;
    HistoryStore store(storeOptions);
    DesktopTypingActivity::Options typingOptions;
    typingOptions.filePath = home.filePath(QStringLiteral("unusable/typing-activity.json"));
    typingOptions.clock = &clock;
    typingOptions.timeZone = zone;
    typingOptions.logger = &logger;
    DesktopTypingActivity typing(typingOptions);
    SettingsStore settings(defaults);
    HistoryStatsModel stats(store, typing, clock);
    store.insert(QStringLiteral("ni hao"), QStringLiteral("Hello."), std::nullopt, 800);
    ActivityPageModel model(ActivityPageModel::Dependencies{stats, settings, defaults, clock, zone, {}});
    ActivityPage page(model, clock, {}, zone);
    PagePanel panel(page, preferences_metrics::kWindowWidth, 0, &clock);
    model.appeared();
    store.drainWrites();
    settle(clock);
    panel.shoot(QStringLiteral("activity-history-unreadable"));
}

class NoOpener final : public Opener {
public:
    bool openUrl(const QUrl&) override { return true; }
    bool revealFile(const QString&) override { return true; }
    bool openAccessibilitySettings() override { return settingsProgram; }
    bool settingsProgram = true;
};

class NoRelauncher final : public Relauncher {
public:
    bool relaunch() override { return false; }
};

// The permission content in each context and state.
void renderOnboarding(VirtualClock& clock, Logger& logger) {
    struct Scene {
        const char* name;
        AccessibilityOnboardingContext context;
        bool accessibility;
        bool tap;
        bool pressFirst;
        bool relaunching;
        bool settingsProgram = true;
    };
    using C = AccessibilityOnboardingContext;
    const Scene scenes[] = {
        {"needs-authorization", C::initialAuthorization, false, false, false, false},
        {"awaiting-authorization", C::initialAuthorization, false, false, true, false},
        {"needs-relaunch", C::initialAuthorization, true, false, false, false},
        {"ready", C::initialAuthorization, true, true, false, false},
        {"revocation", C::runtimeRevocation, false, false, false, false},
        {"revocation-no-settings-program", C::runtimeRevocation, false, false, true, false, false},
        {"failure-relaunch", C::runtimeFailure, true, false, false, false},
        {"relaunching", C::runtimeFailure, true, false, false, true},
    };
    NoOpener opener;
    NoRelauncher relauncher;
    for (const Scene& scene : scenes) {
        opener.settingsProgram = scene.settingsProgram;
        bool accessibility = false;
        PermissionManager permissions([&](bool) { return accessibility; }, [&] { return scene.tap; });
        PermissionOnboardingModel model({permissions, clock, opener, relauncher, logger, {}, {}, {}},
                                        scene.context, std::nullopt, {});
        model.appear();
        if (scene.pressFirst) {
            model.handlePrimaryAction();
        }
        accessibility = scene.accessibility;
        model.refreshStatus();
        if (scene.relaunching) {
            model.handlePrimaryAction();
        }
        PermissionOnboardingView view(model, clock);
        if (!scene.relaunching) {
            clock.advance(600ms);
        }
        save(onBackdrop(view.grab(), theme::scheme()),
             QStringLiteral("onboarding-") + QLatin1String(scene.name) + suffix());
        model.disappear();
    }
}

class IdleTranslator final : public FirstRunTutorialTranslating {
public:
    QCoro::Task<Outcome> translateFirstRunTutorial(QString) override {
        TranslationOutput output;
        output.text = QStringLiteral("Quillorane makes writing easier");
        co_return output;
    }
    QCoro::Task<void> confirmDelivery(TranslationOutput) override { co_return; }
    QCoro::Task<void> cancelFirstRunTutorialDelivery(TranslationOutput) override { co_return; }
};

/// A desktop whose English layout and switch key can be read.
class NamedEnglishLayout final : public InputSources {
public:
    [[nodiscard]] std::optional<Source> currentKeyboardInputSource() const override {
        return Source{QStringLiteral("keyboard-us"), Kind::keyboardLayout, true};
    }
    [[nodiscard]] EnglishSwitch englishSwitch() const override {
        return {QStringLiteral("Fcitx 5"), QStringLiteral("English (US)"), QStringLiteral("Ctrl+空格键")};
    }
};

// The tutorial at the gate, in practice, translating, after a failure and on success.
void renderTutorial(VirtualClock& clock, Logger& logger) {
    const auto translator = std::make_shared<IdleTranslator>();
    bool failPreparation = false;
    const auto make = [&] {
        return std::make_unique<FirstRunTutorialModel>(FirstRunTutorialModel::Dependencies{
            clock,
            logger,
            translator,
            [&failPreparation]() -> QCoro::Task<FirstRunTutorialPreparation> {
                co_return failPreparation
                    ? FirstRunTutorialPreparation::failed(QStringLiteral("注册连接超时，请重试"))
                    : FirstRunTutorialPreparation::ready();
            },
            {},
            {}});
    };
    const auto shoot = [&](FirstRunTutorialModel& model, const QString& name) {
        FirstRunTutorialView view(model, nullptr, clock);
        model.englishLayoutChanged(model.stage() != FirstRunTutorialStage::inputSource ||
                                   model.inputSourceReady());
        clock.advance(1s);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-") + name + suffix());
    };
    {
        auto model = make();
        model->appear(false);
        shoot(*model, QStringLiteral("gate"));
    }
    {
        auto model = make();
        model->appear(false);
        clock.advance(5s);
        shoot(*model, QStringLiteral("gate-hint"));
    }
    {
        auto model = make();
        model->appear(true);
        shoot(*model, QStringLiteral("practice"));
    }
    // Where the desktop names its English layout, the badge and the key cap use that name.
    {
        NamedEnglishLayout layouts;
        KeyboardInputSourceMonitor monitor(clock, layouts);
        auto model = make();
        model->appear(false);
        FirstRunTutorialView view(*model, &monitor, clock);
        clock.advance(1s);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-gate-named") + suffix());
        model->englishLayoutChanged(true);
        clock.advance(2s);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-practice-named") + suffix());
    }
    {
        auto model = make();
        model->appear(true);
        FirstRunTutorialView view(*model, nullptr, clock);
        model->startTranslation();
        clock.advance(100ms);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-translating") + suffix());
        clock.advance(3s);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-success") + suffix());
        model->finishTutorial();
    }
    {
        failPreparation = true;
        auto model = make();
        model->appear(true);
        FirstRunTutorialView view(*model, nullptr, clock);
        model->startTranslation();
        clock.advance(1s);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-failure") + suffix());
    }
}

// The compose capture's card: typing, a word being converted, a converted word, the key hints on hover,
// a long text over several lines, and the converting line.
void renderCaptureOverlay(VirtualClock& clock) {
    const auto word = [](std::int64_t id, const QString& raw, std::optional<QString> english = std::nullopt,
                         std::optional<InlineLoadingArtifact> loading = std::nullopt) {
        return CaptureToken{id, CaptureToken::Role::word, raw, std::move(english), std::move(loading)};
    };
    const auto sep = [](std::int64_t id, const QString& text) {
        return CaptureToken{id, CaptureToken::Role::sep, text, std::nullopt, std::nullopt};
    };
    const auto typing = [](const QString& text) {
        return CaptureToken{CaptureToken::kTypingID, CaptureToken::Role::typing, text, std::nullopt,
                            std::nullopt};
    };
    QList<CaptureToken> longText;
    const QStringList words = QStringLiteral("wo jintian xiawu yao qu chaoshi mai yixie shuiguo he niunai "
                                             "ranhou huijia zuofan zhunbei mingtian de wucan")
                                  .split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        longText << word(2 * i, words.at(i)) << sep(2 * i + 1, QStringLiteral(" "));
    }
    longText << typing(QStringLiteral("ba"));
    struct State {
        QString name;
        QList<CaptureToken> tokens;
        bool hovering = false;
        bool correcting = false;
        bool caretOn = true;
    };
    const QList<State> states{
        {QStringLiteral("first-letter"), {typing(QStringLiteral("n"))}},
        {QStringLiteral("typing"),
         {word(0, QStringLiteral("ni")), sep(1, QStringLiteral(" ")), word(2, QStringLiteral("hao")),
          sep(3, QStringLiteral(",")), sep(4, QStringLiteral(" ")), typing(QStringLiteral("shij"))}},
        {QStringLiteral("caret-off"),
         {word(0, QStringLiteral("ni")), sep(1, QStringLiteral(" ")), typing({})},
         false,
         false,
         false},
        {QStringLiteral("word-loading"),
         {word(0, QStringLiteral("zhongguo"), std::nullopt,
               InlineLoadingArtifact::fromText(QStringLiteral("(•ᴗ•).."))),
          sep(1, QStringLiteral(" ")), typing({})}},
        {QStringLiteral("word-converted"),
         {word(0, QStringLiteral("zhongguo"), QStringLiteral("China")), sep(1, QStringLiteral(" ")),
          typing(QStringLiteral("hen"))}},
        {QStringLiteral("hover-hints"),
         {word(0, QStringLiteral("ni")), sep(1, QStringLiteral(" ")), typing(QStringLiteral("hao"))},
         true},
        {QStringLiteral("long-text"), longText},
        {QStringLiteral("correcting"), {word(0, QStringLiteral("ni")), typing({})}, false, true},
    };
    for (const auto& state : states) {
        CaptureOverlayModel model;
        model.setTokens(state.tokens);
        model.setHovering(state.hovering);
        model.setCorrecting(state.correcting);
        model.setCaretOn(state.caretOn);
        CaptureOverlayView view(model, clock);
        if (state.hovering) {
            QEnterEvent enter(QPointF(60, 60), QPointF(60, 60), QPointF(60, 60));
            QCoreApplication::sendEvent(&view, &enter);
        }
        clock.advance(300ms); // loading marks appear, hints fade in
        clock.settle();
        view.resize(view.fittingSize());
        save(onBackdrop(view.grab(), theme::scheme()),
             QStringLiteral("capture-overlay-") + state.name + suffix());
    }
}

void renderDashboard(VirtualClock& clock, Logger& logger) {
    // In a file whose writes can be refused, as a read-only folder refuses them.
    const QTemporaryDir folder;
    bool refuseWrites = false;
    DefaultsStore defaults(folder.path() + QStringLiteral("/defaults.json"), {},
                           AtomicFileWriter([&refuseWrites](int fd, const void* data, size_t size) {
                               if (refuseWrites) {
                                   errno = EACCES;
                                   return ssize_t{-1};
                               }
                               return ::write(fd, data, size);
                           }));
    defaults.setString(QStringLiteral("quillorane.activePreset"), QStringLiteral("screens-missing"));
    test::FakeKeychain keychain;
    test::FakeOfficialSession session(clock);
    PresetStore store(PresetStore::Dependencies{defaults, keychain, logger, session, clock, {}});
    SettingsStore settings(defaults);
    UpdateManager updates(logger);
    DesktopDiagnosticTrace trace(clock);
    DesktopDiagnostics diagnostics(defaults, trace, clock, {});
    QuietPrompts prompts;
    CustomAPIEditor editor(
        store,
        [](LLMConnectionSnapshot, std::stop_token) -> QCoro::Task<TranslationResult> {
            co_return TranslationOutcome::unchanged();
        },
        prompts, clock);
    sim::SimInputSources inputSources;
    KeyboardInputSourceMonitor monitor(clock, inputSources);
    auto* dashboard = new HomeDashboard(HomeDashboard::Environment{store, settings, updates, diagnostics,
                                                                   editor, clock, logger, &monitor, [] {}});
    std::unique_ptr<QWidget> owner(dashboard);
    PagePanel panel(*dashboard, 541, 0);
    const auto officialCheck = [&](Result<HTTPReply, RequestError> reply,
                                   std::chrono::milliseconds settleBy) {
        session.script(QStringLiteral("/v1/chat/completions"), std::move(reply), std::chrono::seconds(5));
        session.script(
            QStringLiteral("/v1/credits/status"),
            test::FakeOfficialSession::reply(200, {{"x-credits-remaining", "37"}, {"x-credits-bonus", "5"}}));
        auto task = TaskHandle<>::spawn([&store](std::stop_token stop) -> QCoro::Task<void> {
            co_await store.checkConnection(true, stop);
        });
        settle(clock, settleBy);
        return task;
    };
    settle(clock, std::chrono::seconds(2)); // the badge's entrance
    panel.shoot(QStringLiteral("dashboard-no-preset"));
    (void)store.setActive(APIPreset::builtInId());

    // The prompt's three sentences, over the official card.
    const std::pair<const char*, std::optional<sim::SimInputSources::Source>> sources[] = {
        {"ready", sim::SimInputSources::usLayout()},
        {"needs-english", sim::SimInputSources::pinyinInputMethod()},
        {"checking", std::nullopt},
    };
    for (const auto& [name, source] : sources) {
        inputSources.setCurrent(source);
        monitor.refresh();
        settle(clock, std::chrono::seconds(1));
        panel.shoot(QStringLiteral("dashboard-prompt-") + QLatin1String(name));
    }
    inputSources.setCurrent(sim::SimInputSources::usLayout());
    monitor.refresh();
    settle(clock, std::chrono::seconds(1));
    // The badge's note and the lifted keycap, as under the pointer.
    dashboard->brandRow().badge().setHovering(true);
    dashboard->prompt().readyKeycap().hoverChanged(true);
    settle(clock, std::chrono::seconds(1));
    panel.shoot(QStringLiteral("dashboard-hover"));
    dashboard->brandRow().badge().setHovering(false);
    dashboard->prompt().readyKeycap().hoverChanged(false);

    store.updateCreditsDisplay(37, 5);
    settle(clock, std::chrono::seconds(1));
    panel.shoot(QStringLiteral("dashboard-official-unchecked"));
    auto checking = officialCheck(test::FakeOfficialSession::reply(200), std::chrono::seconds(1));
    panel.shoot(QStringLiteral("dashboard-official-checking"));
    settle(clock, std::chrono::seconds(6));
    panel.shoot(QStringLiteral("dashboard-official-ok"));
    auto failing = officialCheck(test::FakeOfficialSession::reply(500), std::chrono::seconds(6));
    store.updateCreditsDisplay(0, 0);
    settle(clock, std::chrono::seconds(1));
    panel.shoot(QStringLiteral("dashboard-official-fail-empty"));

    APIPreset custom;
    custom.id = QStringLiteral("screens-custom");
    custom.name = QStringLiteral("我的模型");
    custom.baseURL = QStringLiteral("https://api.example.com/v1");
    custom.modelName = QStringLiteral("deepseek-chat-v3");
    (void)store.saveConfiguration(custom, QStringLiteral("sk-screens-0123456789"), true);
    const std::pair<const char*, PresetConnectionStatus> customStates[] = {
        {"checking", PresetConnectionStatus::checking},
        {"ok", PresetConnectionStatus::ok},
        {"fail", PresetConnectionStatus::fail},
    };
    for (const auto& [name, status] : customStates) {
        store.recordCustomResult(store.connectionSnapshot(), status);
        settle(clock, std::chrono::seconds(1));
        panel.shoot(QStringLiteral("dashboard-custom-") + QLatin1String(name));
    }
    APIPreset longName = custom;
    longName.id = QStringLiteral("screens-long");
    longName.modelName = QStringLiteral("accounts/fireworks/models/llama-v3p1-405b-instruct-long-context");
    (void)store.saveConfiguration(longName, QStringLiteral("sk-screens-0123456789"), true);
    settle(clock, std::chrono::seconds(1));
    panel.shoot(QStringLiteral("dashboard-custom-long-name"));

    // A diagnostics switch the settings file refused: told under the logo once the press has ended.
    refuseWrites = true;
    dashboard->brandRow().logo().toggleDiagnostics();
    settle(clock, std::chrono::seconds(1));
    panel.shoot(QStringLiteral("dashboard-diagnostics-not-saved"));
}

/// A window-coloured backdrop for the dashboard's small views.
class DashboardPanel {
public:
    explicit DashboardPanel(QSize size) {
        m_panel.setAutoFillBackground(true);
        QPalette palette = m_panel.palette();
        palette.setColor(QPalette::Window, theme::resolve(system_colors::kWindowBackground));
        m_panel.setPalette(palette);
        m_panel.setFixedSize(size);
        m_panel.setAttribute(Qt::WA_DontShowOnScreen);
    }
    QWidget& widget() { return m_panel; }
    void shoot(const QString& name) {
        m_panel.show();
        QCoreApplication::processEvents();
        const QPixmap shot = m_panel.grab();
        // Three times larger, so that a few points of detail can be judged.
        save(shot.toImage().scaled(shot.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation),
             name + suffix());
    }

private:
    QWidget m_panel;
};

void renderDashboardMotion(VirtualClock& clock, Logger& logger) {
    DefaultsStore defaults;
    DesktopDiagnosticTrace trace(clock);
    DesktopDiagnostics diagnostics(defaults, trace, clock, [] { return QVariantMap{}; });
    UpdateManager updates(logger);

    const auto logoShot = [&](const QString& name, const std::function<void(CompactLogo&)>& state) {
        DashboardPanel panel(QSize(220, 130));
        auto* logo = new CompactLogo({updates, diagnostics, clock, logger}, &panel.widget());
        logo->move(50, 84);
        panel.widget().show();
        state(*logo);
        clock.advance(std::chrono::milliseconds(1500));
        panel.shoot(QStringLiteral("dashboard-logo-") + name);
    };
    logoShot(QStringLiteral("plain"), [](CompactLogo&) {});
    logoShot(QStringLiteral("hover"), [](CompactLogo& logo) { logo.setHovering(true); });
    updates.updateFound({QStringLiteral("2.0"), QUrl(QStringLiteral("https://example.invalid/2.0"))});
    logoShot(QStringLiteral("update"), [](CompactLogo&) {});
    logoShot(QStringLiteral("update-hover"), [](CompactLogo& logo) { logo.setHovering(true); });
    updates.noUpdateFound();
    (void)diagnostics.setEnabled(true);
    logoShot(QStringLiteral("diagnostics"), [](CompactLogo&) {});
    (void)diagnostics.setEnabled(false);
    {
        DashboardPanel panel(QSize(220, 130));
        auto* logo = new CompactLogo({updates, diagnostics, clock, logger}, &panel.widget());
        logo->move(50, 84);
        panel.widget().show();
        logo->spawnBubble(QStringLiteral("Ship it"), false);
        clock.advance(std::chrono::milliseconds(400));
        panel.shoot(QStringLiteral("dashboard-logo-bubble"));
    }
    {
        // The emoji phrases come from the colour emoji font.
        DashboardPanel panel(QSize(220, 130));
        auto* logo = new CompactLogo({updates, diagnostics, clock, logger}, &panel.widget());
        logo->move(50, 84);
        panel.widget().show();
        logo->spawnBubble(QStringLiteral("🚀"), false);
        clock.advance(std::chrono::milliseconds(400));
        panel.shoot(QStringLiteral("dashboard-logo-bubble-emoji"));
    }

    struct FieldState {
        const char* name;
        ParticleMode mode;
    };
    const FieldState fields[] = {
        {"focused-50", ParticleMode::focused(0.5, 0)},
        {"focused-80-bonus-30", ParticleMode::focused(0.8, 0.3)},
        {"focused-20-low", ParticleMode::focused(0.2, 0)},
        {"focused-6-low", ParticleMode::focused(0.06, 0)},
        {"diffuse", ParticleMode::diffuse()},
    };
    for (const auto& state : fields) {
        DashboardPanel panel(QSize(440, 80));
        auto* field = new ParticleField(clock, &panel.widget());
        field->setGeometry(10, 10, 420, 60);
        field->setMode(state.mode);
        panel.widget().show();
        field->setVisualWorkActive(true);
        clock.advance(std::chrono::seconds(7));
        field->setVisualWorkActive(false);
        panel.shoot(QStringLiteral("dashboard-particles-") + QString::fromLatin1(state.name));
    }

    for (const bool low : {false, true}) {
        DashboardPanel panel(QSize(80, 40));
        auto* hint = new HomepageScrollHintView(clock, &panel.widget());
        hint->move((80 - hint->width()) / 2, 40 - hint->height());
        panel.widget().show();
        hint->setMotionActive(low);
        clock.advance(std::chrono::milliseconds(1900));
        hint->setMotionActive(false);
        if (low) {
            // Held at the low point for the picture.
            hint->setMotionActive(true);
            clock.advance(std::chrono::milliseconds(1900));
        }
        panel.shoot(QStringLiteral("dashboard-scroll-hint") + (low ? QStringLiteral("-low") : QString()));
        hint->setMotionActive(false);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: quill_screenshots <output folder> [<resources folder>]\n";
        return 2;
    }
    g_outputDir = args.at(1);
#ifdef QUILL_SOURCE_RESOURCE_DIR
    // The pictures the views load come from the source tree's resources.
    (void)AppResources::pinSharedDirectory(QStringLiteral(QUILL_SOURCE_RESOURCE_DIR));
#endif
    QDir().mkpath(g_outputDir);
    // The icon every window shows, as the application sets it.
    if (const auto icon =
            AppResources::shared().url(QStringLiteral("desktop/quillorane"), QStringLiteral("png"))) {
        QApplication::setWindowIcon(QIcon(*icon));
    }
    if (args.size() > 2) {
        Logger::Options options;
        options.logDirectory = QDir(g_outputDir).filePath(QStringLiteral("logs"));
        Logger logger(options);
        (void)bundled_fonts::registerAll(AppResources(args.at(2), QString(), false), logger);
    }
    Logger::Options sceneLogOptions;
    sceneLogOptions.logDirectory = QDir(g_outputDir).filePath(QStringLiteral("logs"));
    Logger sceneLogger(sceneLogOptions);
    VirtualClock clock;
    Logger::Options uiLogOptions;
    uiLogOptions.logDirectory = QDir(g_outputDir).filePath(QStringLiteral("logs"));
    Logger uiLogger(uiLogOptions);
    AppearanceApplier appearance;
    const auto renderWindows = [&] {
        renderToasts(clock);
        renderSettingsControls(clock);
        renderAbout(clock);
        renderPreferences(clock, sceneLogger);
        renderApiEditor(clock);
        renderActivity(clock);
        renderDashboard(clock, uiLogger);
        renderOnboarding(clock, uiLogger);
        renderTutorial(clock, uiLogger);
        renderCaptureOverlay(clock);
    };
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        appearance.apply(mode);
        renderWindows();
        renderDashboardMotion(clock, uiLogger);
    }
    // Again at the largest desktop font a user is likely to pick (GNOME's and Xfce's "Sans 16"), where no
    // text may be cut.
    QFont larger = QApplication::font();
    larger.setPointSizeF(16);
    QApplication::setFont(larger);
    g_fontTag = QStringLiteral("-16pt");
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        appearance.apply(mode);
        renderWindows();
    }
    QTextStream(stdout) << "screenshots written to " << g_outputDir << '\n';
    return 0;
}
