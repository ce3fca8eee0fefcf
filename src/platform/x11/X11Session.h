#pragma once

#include "core/Result.h"
#include "platform/FocusedProcess.h"

#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quill {
class Accessibility;
class EventTap;
class HotKeys;
class InputSources;
class KeyPoster;
class PermissionProbes;
class SecureInput;
class Workspace;
} // namespace quill

namespace quill::x11 {

class FocusedProcessReader;
class X11Desktop;
class X11EventTap;
class X11HotKeys;
class X11InputSources;
class X11KeyPoster;
class X11SecureInput;
class X11Workspace;
class FcitxInputMethod;
class FcitxDirectInput;
class IBusInputMethod;
class IBusDirectInput;
class LateKeyPacing;
class KeyEchoPacing;

/// The X11 input backends of one session, sharing one main-thread connection (hot keys, workspace,
/// input sources, secure input); the key poster and every event-tap port have their own connection and
/// thread, and the tap knows the poster's connection to mark our own events. Create on the main thread
/// after the QCoreApplication; the backends live as long as the session.
class X11Session {
public:
    /// The session, or the message to show when this desktop offers no usable X11 (a Wayland session
    /// without XWayland, no DISPLAY, missing RECORD or XTEST).
    [[nodiscard]] static Result<std::unique_ptr<X11Session>, QString> open();
    /// The message for an environment that cannot have an X11 session; nothing when a display is named.
    [[nodiscard]] static std::optional<QString> missingDisplayMessage(const QProcessEnvironment& environment);
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    [[nodiscard]] EventTap& eventTap();
    [[nodiscard]] KeyPoster& keyPoster();
    [[nodiscard]] X11KeyPoster& x11KeyPoster();
    [[nodiscard]] HotKeys& hotKeys();
    [[nodiscard]] InputSources& inputSources();
    [[nodiscard]] SecureInput& secureInput();
    [[nodiscard]] Workspace& workspace();
    [[nodiscard]] X11Workspace& x11Workspace();
    /// Which process holds the keyboard focus, from any thread: the one source the key poster's pacers
    /// and the workspace already read, for every other reader (the accessibility's look for the focus).
    [[nodiscard]] FocusedProcess focusedProcess() const;
    /// The permission probes; `accessibilityTrusted` is the accessibility backend's answer.
    [[nodiscard]] std::unique_ptr<PermissionProbes>
    permissionProbes(std::function<bool(bool prompt)> accessibilityTrusted) const;
    /// The accessibility the key poster reads fields through, to pace characters typed into an
    /// application that handles keys later than clicks (see LateKeyPacing) and keys typed into
    /// LibreOffice (see KeyEchoPacing);
    /// null before `accessibility` goes away.
    void setAccessibility(Accessibility* accessibility);

private:
    X11Session() = default;

    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<X11KeyPoster> m_poster;
    std::shared_ptr<FocusedProcessReader> m_focusedProcess;
    std::shared_ptr<FcitxInputMethod> m_fcitx;
    std::unique_ptr<FcitxDirectInput> m_directInput;
    std::shared_ptr<IBusInputMethod> m_ibus;
    std::unique_ptr<IBusDirectInput> m_ibusDirectInput;
    std::unique_ptr<LateKeyPacing> m_pacing;
    std::unique_ptr<KeyEchoPacing> m_echoPacing;
    std::unique_ptr<X11EventTap> m_eventTap;
    std::unique_ptr<X11HotKeys> m_hotKeys;
    std::unique_ptr<X11InputSources> m_inputSources;
    std::unique_ptr<X11SecureInput> m_secureInput;
    std::unique_ptr<X11Workspace> m_workspace;
};

} // namespace quill::x11
