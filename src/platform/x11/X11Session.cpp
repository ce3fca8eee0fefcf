#include "platform/x11/X11Session.h"

#include "platform/x11/FcitxDirectInput.h"
#include "platform/x11/FcitxInputMethod.h"
#include "platform/x11/FocusedProcessReader.h"
#include "platform/x11/IBusDirectInput.h"
#include "platform/x11/IBusInputMethod.h"
#include "platform/x11/KeyEchoPacing.h"
#include "platform/x11/LateKeyPacing.h"
#include "platform/x11/UserPressLedger.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11EventTap.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11InputSources.h"
#include "platform/x11/X11KeyPoster.h"
#include "platform/x11/X11PermissionProbes.h"
#include "platform/x11/X11SecureInput.h"
#include "platform/x11/X11Workspace.h"

#include <QDBusConnection>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

namespace quill::x11 {

std::optional<QString> X11Session::missingDisplayMessage(const QProcessEnvironment& environment) {
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        return std::nullopt;
    }
    if (environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland") ||
        !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        return QStringLiteral("Quillorane needs an X11 session. This is a Wayland session without XWayland "
                              "(DISPLAY is not set): log in with an X11 session to use Quillorane.");
    }
    return QStringLiteral(
        "Quillorane needs an X11 session, and no X display was found (DISPLAY is not set).");
}

Result<std::unique_ptr<X11Session>, QString> X11Session::open() {
    const auto environment = QProcessEnvironment::systemEnvironment();
    if (auto message = missingDisplayMessage(environment)) {
        return fail(std::move(*message));
    }
    auto session = std::unique_ptr<X11Session>(new X11Session());
    session->m_desktop = X11Desktop::open();
    if (!session->m_desktop) {
        const bool wayland =
            environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
        return fail(wayland
                        ? QStringLiteral("Quillorane needs X11: this is a Wayland session and its X server "
                                         "(XWayland, DISPLAY=%1) cannot be reached.")
                              .arg(environment.value(QStringLiteral("DISPLAY")))
                        : QStringLiteral("Quillorane cannot reach the X display %1.")
                              .arg(environment.value(QStringLiteral("DISPLAY"))));
    }
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(session->m_desktop->display(), &major, &minor)) {
        return fail(
            QStringLiteral("Quillorane needs the X server's RECORD extension, which it does not offer."));
    }
    session->m_poster = X11KeyPoster::open();
    if (!session->m_poster) {
        return fail(
            QStringLiteral("Quillorane needs the X server's XTEST extension, which it does not offer."));
    }
    X11Desktop& desktop = *session->m_desktop;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        session->m_fcitx = std::make_shared<FcitxInputMethod>(bus);
        session->m_directInput = std::make_unique<FcitxDirectInput>(session->m_fcitx);
    }
    session->m_ibus = std::make_shared<IBusInputMethod>(environment);
    session->m_ibusDirectInput = std::make_unique<IBusDirectInput>(session->m_ibus);
    session->m_pacing = std::make_unique<LateKeyPacing>([ibus = session->m_ibus, fcitx = session->m_fcitx] {
        return ibus->reachable() || (fcitx && !fcitx->isKnownMissing());
    });
    session->m_echoPacing = std::make_unique<KeyEchoPacing>();
    session->m_focusedProcess = FocusedProcessReader::open(*session->m_poster);
    if (!session->m_focusedProcess) {
        return fail(QStringLiteral("Quillorane cannot reach the X display %1.")
                        .arg(environment.value(QStringLiteral("DISPLAY"))));
    }
    const FocusedProcess focusedProcess = session->focusedProcess();
    session->m_pacing->setFocusedProcess(focusedProcess);
    session->m_echoPacing->setFocusedProcess(focusedProcess);
    session->m_poster->setPressPacer(
        {[echo = session->m_echoPacing.get(), pacing = session->m_pacing.get()](KeyLanding landing) {
             echo->beforePress(landing != KeyLanding::harmless);
             pacing->beforePress(landing);
         },
         [echo = session->m_echoPacing.get(), pacing = session->m_pacing.get()](bool sent) {
             echo->afterPress(sent);
             pacing->afterPress(sent);
         },
         [pacing = session->m_pacing.get()](bool userPressed) { pacing->awaitShown(userPressed); },
         [pacing = session->m_pacing.get()] { return pacing->takesBackspacesTogether(); }});
    session->m_poster->setBurstObserver(
        [fcitx = session->m_directInput.get(), ibus = session->m_ibusDirectInput.get(),
         pacing = session->m_pacing.get(), echo = session->m_echoPacing.get()](bool typing) {
            // The field is looked at first: the input method is asked right before the key goes out.
            pacing->typingChanged(typing);
            if (!typing) {
                echo->runEnded();
            }
            // Both hear of every change: each switches back what it switched off.
            const bool fcitxLetsThrough = fcitx == nullptr || fcitx->typingChanged(typing);
            const bool ibusLetsThrough = ibus->typingChanged(typing);
            return fcitxLetsThrough && ibusLetsThrough;
        });
    // Keys decided on before the user's latest press are not posted (see X11KeyPoster).
    auto userPresses = std::make_shared<UserPressLedger>();
    session->m_poster->setUserPresses(userPresses);
    session->m_eventTap =
        std::make_unique<X11EventTap>(desktop, session->m_poster->resourceBase(), std::move(userPresses));
    session->m_hotKeys = std::make_unique<X11HotKeys>(desktop);
    session->m_inputSources = std::make_unique<X11InputSources>(desktop, session->m_fcitx, session->m_ibus);
    session->m_secureInput = std::make_unique<X11SecureInput>(desktop);
    session->m_workspace = std::make_unique<X11Workspace>(desktop, focusedProcess);
    return session;
}

X11Session::~X11Session() {
    // The poster's thread calls into the direct-input switch: stop it first.
    m_poster.reset();
}

EventTap& X11Session::eventTap() {
    return *m_eventTap;
}
KeyPoster& X11Session::keyPoster() {
    return *m_poster;
}
X11KeyPoster& X11Session::x11KeyPoster() {
    return *m_poster;
}
HotKeys& X11Session::hotKeys() {
    return *m_hotKeys;
}
InputSources& X11Session::inputSources() {
    return *m_inputSources;
}
SecureInput& X11Session::secureInput() {
    return *m_secureInput;
}
Workspace& X11Session::workspace() {
    return *m_workspace;
}
X11Workspace& X11Session::x11Workspace() {
    return *m_workspace;
}

FocusedProcess X11Session::focusedProcess() const {
    return FocusedProcessReader::function(m_focusedProcess);
}

void X11Session::setAccessibility(Accessibility* accessibility) {
    m_pacing->setAccessibility(accessibility);
    m_echoPacing->setAccessibility(accessibility);
}

std::unique_ptr<PermissionProbes>
X11Session::permissionProbes(std::function<bool(bool prompt)> accessibilityTrusted) const {
    return std::make_unique<X11PermissionProbes>(std::move(accessibilityTrusted));
}

} // namespace quill::x11
