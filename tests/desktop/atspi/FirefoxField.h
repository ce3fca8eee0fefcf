#pragma once

#include "ChromiumField.h"

namespace quill::testing {

/// Firefox ESR showing the page of `ChromiumField` (its editor focused and reported in the title) on a
/// fresh private profile whose accessibility is not disabled, without first-run pages and without
/// background connections.
class FirefoxField final : public ProgramWindow {
public:
    explicit FirefoxField(const QString& title = QStringLiteral("Firefox Field"),
                          ChromiumField::Kind kind = ChromiumField::Kind::textarea);
    /// A page of the test's own (see `ChromiumField::buttonPage`), its title reporting as `title`.
    FirefoxField(const QString& title, const QByteArray& content);
    ~FirefoxField() override;

    [[nodiscard]] static bool installed();
    /// {"editor","focus"} from the window's name; empty until the page has loaded.
    [[nodiscard]] QJsonObject dump() const override;

private:
    QString m_title;
};

} // namespace quill::testing
