#pragma once

#include <QStringList>

namespace quill {

class Accessibility;
class Clock;
class EventTap;
class HotKeys;
class InputSources;
class KeyPoster;
class Opener;
class Pasteboard;
class PermissionProbes;
class Relauncher;
class Secrets;
class SecureInput;
class SystemInfo;
class Workspace;

/// The desktop the services run on, one interface per concern. The simulated desktop fills it in
/// tests, the X11, AT-SPI, keyring and Linux backends in the application. Every pointer must be set
/// and outlive the shell.
struct DesktopBackends {
    EventTap* eventTap = nullptr;
    KeyPoster* keyPoster = nullptr;
    HotKeys* hotKeys = nullptr;
    Workspace* workspace = nullptr;
    InputSources* inputSources = nullptr;
    SecureInput* secureInput = nullptr;
    Accessibility* accessibility = nullptr;
    Pasteboard* pasteboard = nullptr;
    Secrets* secrets = nullptr;
    PermissionProbes* permissionProbes = nullptr;
    SystemInfo* systemInfo = nullptr;
    Opener* opener = nullptr;
    Relauncher* relauncher = nullptr;
    Clock* clock = nullptr;

    /// The names of the slots left empty.
    [[nodiscard]] QStringList unset() const;
};

} // namespace quill
