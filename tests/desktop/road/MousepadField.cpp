/*
 * Runs Mousepad as a child process with its own XDG folders and reads its state from outside, over
 * accessibility. The constructor builds the accessibility client before launching the editor;
 * dump() then looks up the focused element by process ID, checks its role and fetches its text.
 * Nothing is cached, so callers poll dump() until it shows what they expect.
 */
#include "MousepadField.h"

#include "platform/AXAttribute.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"

#include <QDir>
#include <QStandardPaths>

namespace quill::testing {

using namespace std::chrono_literals;

MousepadField::MousepadField()
    : m_status(std::make_unique<atspi::AccessibilityStatus>(m_dir.filePath(QStringLiteral("marker"))))
    , m_accessibility(std::make_unique<atspi::AtspiAccessibility>(*m_status)) {
    // Its own settings and session state: an editor stopped earlier may have left a session to restore.
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = m_dir.filePath(QString::fromLatin1(name));
        (void)QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(name), folder);
    }
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("mousepad.log")));
    // Without this flag a Mousepad already running could take over the launch, and the window
    // would not belong to the process dump() queries.
    m_process.start(QStringLiteral("mousepad"), {QStringLiteral("--disable-server")});
    (void)m_process.waitForStarted(5000);
}

// Defined here because the header only forward-declares the classes its unique_ptr members must
// delete.
MousepadField::~MousepadField() = default;

bool MousepadField::installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty();
}

QJsonObject MousepadField::dump() const {
    auto& accessibility = *m_accessibility;
    const auto focused =
        accessibility.copyAttribute(accessibility.applicationElement(pid()), ax::kFocusedUIElement, 500ms);
    const auto element = focused.succeeded() ? focused.value->element() : std::nullopt;
    if (!element) {
        return {};
    }
    const auto role = accessibility.copyAttribute(*element, ax::kRole, 500ms);
    // "none" means something other than a text area has the focus; an empty object means focus or
    // text could not be read.
    if (!role.succeeded() || role.value->string() != ax::kRoleTextArea) {
        return {{QStringLiteral("focus"), QStringLiteral("none")}};
    }
    const auto text = accessibility.copyAttribute(*element, ax::kValue, 500ms);
    if (!text.succeeded() || !text.value->string()) {
        return {};
    }
    return {{QStringLiteral("focus"), QStringLiteral("editor")},
            {QStringLiteral("editor"), *text.value->string()}};
}

} // namespace quill::testing
