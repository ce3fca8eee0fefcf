#pragma once

#include "platform/Opener.h"

namespace quill::linux_platform {

/// Opens through the desktop: URLs with the default handler, files revealed by the file manager's
/// D-Bus interface (else their folder is opened), accessibility settings with the desktop's own
/// settings program when one is installed.
class DesktopOpener final : public Opener {
public:
    [[nodiscard]] bool openUrl(const QUrl& url) override;
    [[nodiscard]] bool revealFile(const QString& path) override;
    [[nodiscard]] bool openAccessibilitySettings() override;
};

} // namespace quill::linux_platform
