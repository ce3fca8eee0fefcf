/*
 * Lists which desktop backend pointers are still null, by name and in a fixed order, so an empty
 * list means that every slot checked here is filled.
 */
#include "app/DesktopBackends.h"

namespace quill {

QStringList DesktopBackends::unset() const {
    QStringList names;
    const auto check = [&names](const void* slot, const char* name) {
        if (slot == nullptr) {
            names << QString::fromLatin1(name);
        }
    };
    // A slot without a line here is never reported as unset; with only clock null, the result is
    // just "Clock".
    check(eventTap, "EventTap");
    check(keyPoster, "KeyPoster");
    check(hotKeys, "HotKeys");
    check(workspace, "Workspace");
    check(inputSources, "InputSources");
    check(secureInput, "SecureInput");
    check(accessibility, "Accessibility");
    check(pasteboard, "Pasteboard");
    check(secrets, "Secrets");
    check(permissionProbes, "PermissionProbes");
    check(systemInfo, "SystemInfo");
    check(opener, "Opener");
    check(relauncher, "Relauncher");
    check(clock, "Clock");
    return names;
}

} // namespace quill
