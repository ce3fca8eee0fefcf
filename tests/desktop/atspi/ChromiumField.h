#pragma once

#include "DesktopTarget.h"

namespace quill::testing {

/// Chromium showing a local page with one <textarea> that has the focus, its accessibility forced on.
/// The page reports the field's text and focus in its title, which is the window's name (the text
/// percent-encoded, so the name stays ASCII and keeps its spaces).
class ChromiumField final : public ProgramWindow {
public:
    explicit ChromiumField(const QString& title = QStringLiteral("Chromium Field"));
    ~ChromiumField() override;

    [[nodiscard]] static bool installed();
    /// {"editor","focus"} from the window's name; empty until the page has loaded.
    [[nodiscard]] QJsonObject dump() const override;

private:
    QString m_title;
};

} // namespace quill::testing
