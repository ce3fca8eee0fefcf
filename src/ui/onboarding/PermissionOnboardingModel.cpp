/*
 * Derives one onboarding state from permission readings, the show's context and the user's steps,
 * and leads the show from consent to the tutorial or to completion. appear() starts a poll; each
 * answer passes through refreshStatus() to setStatus(), which emits changed() and may schedule the
 * hand-over. handlePrimaryAction() branches on the same derived state. Listeners of changed() read
 * the getters again, so the fields are set before the signal goes out. showTutorialNow() and
 * complete() both stop the poll.
 */
#include "ui/onboarding/PermissionOnboardingModel.h"

#include "diagnostics/Logger.h"
#include "platform/Opener.h"
#include "platform/Relauncher.h"
#include "replacement/ToastController.h"
#include "settings/PermissionManager.h"
#include "ui/kit/MotionPreferences.h"

#include <QPointer>

namespace quill {

using State = AccessibilityOnboardingState;
using Context = AccessibilityOnboardingContext;

// Only an initial authorization keeps the tutorial, so later code needs to test m_tutorial alone.
// The runtime contexts start as if consent had already been asked for: without accessibility they
// begin at awaitingAuthorization, whose button opens the settings, and never at
// needsAuthorization.
PermissionOnboardingModel::PermissionOnboardingModel(Dependencies dependencies, Context context,
                                                     std::optional<FirstRunTutorialDependencies> tutorial,
                                                     std::function<void()> onComplete, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_context(context)
    , m_tutorial(context == Context::initialAuthorization ? std::move(tutorial) : std::nullopt)
    , m_onComplete(std::move(onComplete))
    , m_hasRequestedAuthorization(context != Context::initialAuthorization) {}

PermissionOnboardingModel::~PermissionOnboardingModel() = default;

// Computed afresh on each call, so it cannot fall out of step with the fields it is derived from.
// On a first show, accessibility without the event tap gives needsRelaunch, and both together give
// ready.
State PermissionOnboardingModel::state() const {
    if (m_status.accessibilityGranted) {
        // A runtime show never reaches ready: even with both permissions present it offers a
        // relaunch instead of a start.
        if (m_context != Context::initialAuthorization) {
            return State::needsRelaunch;
        }
        return m_status.activeEventTapAvailable ? State::ready : State::needsRelaunch;
    }
    return m_hasRequestedAuthorization ? State::awaitingAuthorization : State::needsAuthorization;
}

QString PermissionOnboardingModel::title(Context context) {
    return context == Context::initialAuthorization ? QStringLiteral("开启 Quillorane")
                                                    : QStringLiteral("Quillorane 已暂停");
}

QString PermissionOnboardingModel::subtitle(Context context) {
    switch (context) {
    case Context::initialAuthorization:
        return QStringLiteral("完成一次系统授权，即可在任意输入框中使用。");
    case Context::runtimeRevocation:
        return QStringLiteral("辅助功能权限已被关闭。重新开启权限后即可恢复使用。");
    case Context::runtimeFailure:
        return QStringLiteral("输入监听出现异常。重新打开 Quillorane 后即可恢复使用。");
    }
    // The switch has no default, so a compiler with switch warnings can point out an enumerator
    // added later. Only a value that no case names gets here.
    return {};
}

QString PermissionOnboardingModel::buttonText(State state, bool relaunching) {
    // A running relaunch outranks the state, which the poll may still change meanwhile.
    if (relaunching) {
        return QStringLiteral("正在重新打开…");
    }
    switch (state) {
    case State::needsAuthorization:
        return QStringLiteral("授权辅助功能");
    case State::awaitingAuthorization:
        return QStringLiteral("打开系统设置");
    case State::needsRelaunch:
        return QStringLiteral("重新打开 Quillorane");
    case State::ready:
        return QStringLiteral("开始使用");
    }
    return {};
}

QString PermissionOnboardingModel::statusLine(State state) {
    switch (state) {
    case State::needsRelaunch:
        return QStringLiteral("权限已开启，但系统尚未刷新。");
    case State::ready:
        return QStringLiteral("权限已验证，可以开始使用。");
    // The states before a grant have no line of their own; while awaiting authorization the view
    // may show the manual settings hint in that place.
    default:
        return {};
    }
}

QString PermissionOnboardingModel::cardDetail(State state) {
    switch (state) {
    case State::needsAuthorization:
        return QStringLiteral("为当前桌面会话开启辅助功能（AT-SPI）");
    case State::awaitingAuthorization:
        return QStringLiteral("请在桌面设置中开启“辅助技术”（AT-SPI）");
    case State::needsRelaunch:
        return QStringLiteral("按键监听尚未就绪，重新打开后生效");
    case State::ready:
        return QStringLiteral("辅助功能与按键监听均已就绪");
    }
    return {};
}

QString PermissionOnboardingModel::manualSettingsHint() {
    return QStringLiteral("未找到桌面的辅助功能设置。请开启“辅助技术”，或在终端运行：\n"
                          "gsettings set org.gnome.desktop.interface toolkit-accessibility true");
}

// The view builds this sentence from separate labels and links and uses this text as their common
// accessible name, so a new wording must be made in makeConsentLine() as well.
QString PermissionOnboardingModel::plainLegalAgreementText() {
    return QStringLiteral("开始使用即表示你已阅读并同意《用户协议》和《隐私政策》。");
}

bool PermissionOnboardingModel::reduceMotion() const {
    return m_deps.reduceMotion ? m_deps.reduceMotion() : MotionPreferences::shared().reduceMotion();
}

// A repeated call asks for another reading but keeps the running timer. Once the tutorial shows,
// no poll is started.
void PermissionOnboardingModel::appear() {
    refreshStatus();
    if (!m_showsTutorial && !m_poll) {
        m_poll = std::make_unique<RepeatingTimer>(m_deps.clock, kPollInterval, [this] { refreshStatus(); });
    }
}

void PermissionOnboardingModel::disappear() {
    m_poll.reset();
    m_handOver.reset();
}

// The desktop may answer late (a busy bus): the window shows the last answer until a newer one comes,
// and a reading it left unanswered changes nothing.
void PermissionOnboardingModel::refreshStatus() {
    // Readings are numbered because answers may come out of order. If reading 5 answers first,
    // m_statusShown becomes 5 and a late answer to reading 4 is dropped, since 4 <= 5. An empty
    // answer leaves m_statusShown alone, so an older one still on its way can count.
    const quint64 reading = ++m_statusReadings;
    // The answer may come after this model is gone; the pointer is null by then and is tested
    // before any member is read.
    const QPointer<PermissionOnboardingModel> self(this);
    m_deps.permissionManager.readStatus([self, reading](std::optional<PermissionStatus> status) {
        if (!self || !status || reading <= self->m_statusShown) {
            return;
        }
        self->m_statusShown = reading;
        self->setStatus(*status);
    });
}

// The state is taken before and after the assignment, so that only the step into ready starts the
// hand-over and not each later poll that finds it unchanged. changed() goes out for every accepted
// answer, even an identical one.
void PermissionOnboardingModel::setStatus(PermissionStatus status) {
    const State before = state();
    m_status = status;
    const State after = state();
    Q_EMIT changed();
    // Only after the user's own step in this show: a window that opens already granted waits for
    // "开始使用", so that consent is never taken without the user's action.
    if (after != before && after == State::ready && m_tutorial && m_userActed) {
        beginTutorial(true);
    }
}

// Setting m_userActed is what lets setStatus() go on to the tutorial by itself. Preparation is
// requested at each consent step and again in showTutorialNow(), so the callback must bear
// repeated calls.
void PermissionOnboardingModel::recordConsentStep() {
    m_userActed = true;
    if (m_tutorial && m_tutorial->onPreparationRequested) {
        m_tutorial->onPreparationRequested();
    }
}

void PermissionOnboardingModel::handlePrimaryAction() {
    if (m_isRelaunching) {
        return;
    }
    switch (state()) {
    case State::needsAuthorization: {
        recordConsentStep();
        // Set before the request goes out: state() is then awaitingAuthorization while the answer
        // is pending, and a second press opens the settings instead of asking again.
        m_hasRequestedAuthorization = true;
        Q_EMIT changed();
        // On this desktop the prompt turns the session's accessibility bus on (org.a11y.Status), which a
        // busy bus answers slowly: the window stays responsive meanwhile.
        const QPointer<PermissionOnboardingModel> self(this);
        m_deps.permissionManager.requestAccessibility([self] {
            if (self) {
                self->m_deps.logger.write(LogLevel::Info, QStringLiteral("accessibility consent requested"));
                self->refreshStatus();
            }
        });
        break;
    }
    case State::awaitingAuthorization:
        recordConsentStep();
        openAccessibilitySettings();
        break;
    case State::needsRelaunch:
        relaunchApplication();
        break;
    case State::ready:
        m_userActed = true;
        // Without the pause, unless one is already running: beginTutorial() then returns and the
        // pending timer brings the tutorial.
        if (m_tutorial) {
            beginTutorial(false);
        } else {
            complete();
        }
        break;
    }
}

// Where the desktop has no settings program we know, the window says what to switch on instead.
void PermissionOnboardingModel::openAccessibilitySettings() {
    if (m_deps.opener.openAccessibilitySettings()) {
        return;
    }
    m_deps.logger.write(LogLevel::Warn, QStringLiteral("accessibility settings not opened"),
                        {{QStringLiteral("reason"), QStringLiteral("no known settings program")}});
    // Each failure is logged, but the hint is set and signalled only the first time.
    if (m_settingsHint.isEmpty()) {
        m_settingsHint = manualSettingsHint();
        Q_EMIT changed();
    }
}

void PermissionOnboardingModel::beginTutorial(bool afterPermissionFeedback) {
    if (m_showsTutorial || m_handOver || !m_tutorial) {
        return;
    }
    if (!afterPermissionFeedback) {
        showTutorialNow();
        return;
    }
    m_handOver = m_deps.clock.schedule(reduceMotion() ? kTutorialHandOverReduced : kTutorialHandOver, [this] {
        m_handOver.reset();
        // The permission may be withdrawn during the pause. The tutorial then stays away, and
        // since m_handOver is already null, the next step into ready can schedule a new pause.
        if (state() == State::ready) {
            showTutorialNow();
        }
    });
}

// Needs a value in m_tutorial, which beginTutorial() has checked. m_showsTutorial is set before
// changed() because the window's slot reads it to decide whether to build the tutorial.
void PermissionOnboardingModel::showTutorialNow() {
    if (m_tutorial->onPreparationRequested) {
        m_tutorial->onPreparationRequested();
    }
    m_showsTutorial = true;
    m_poll.reset(); // the permission content, and with it the poll, is gone
    Q_EMIT changed();
}

// m_isRelaunching makes handlePrimaryAction() ignore presses until the attempt ends. After a
// success it stays true, so the button cannot start another instance while this process ends;
// after a failure it is cleared and changed() brings the button back.
void PermissionOnboardingModel::relaunchApplication() {
    m_isRelaunching = true;
    Q_EMIT changed();
    // A turn later, so that the button shows the progress label first.
    m_handOver.reset();
    m_relaunch = m_deps.clock.schedule(Nanoseconds::zero(), [this] {
        m_relaunch.reset();
        if (m_deps.relauncher.relaunch()) {
            if (m_deps.terminate) {
                m_deps.terminate();
            }
            return;
        }
        m_isRelaunching = false;
        m_deps.logger.write(
            LogLevel::Warn, QStringLiteral("application relaunch failed"),
            {{QStringLiteral("error"), QStringLiteral("the new instance could not be started")}});
        if (m_deps.presentToast) {
            ToastContent content;
            content.title = QStringLiteral("重新打开失败");
            content.subtitle = QStringLiteral("请退出后重新打开 Quillorane");
            content.systemImage = ToastController::statusIcon(content.title);
            m_deps.presentToast(content, 4.0);
        }
        Q_EMIT changed();
    });
}

// The timers stop first, because the callback may close the window that owns this model. No member
// is read after it.
void PermissionOnboardingModel::complete() {
    disappear();
    if (m_onComplete) {
        m_onComplete();
    }
}

void PermissionOnboardingModel::quit() {
    if (m_deps.terminate) {
        m_deps.terminate();
    }
}

void PermissionOnboardingModel::openLink(const QUrl& url) {
    (void)m_deps.opener.openUrl(url);
}

} // namespace quill
