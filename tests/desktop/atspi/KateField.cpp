/*
 * Runs Kate on a document in a private folder and reads that document through libatspi. The
 * constructor sets up folders, environment and file before it starts the process; the view is
 * searched for later, on first use. Every reading method goes through view(), which finds the
 * editor in the accessibility tree by process id and document name and keeps it in m_reader for
 * the next call. Input takes another road: clear() sends real key strokes with xdotool and then
 * polls dump() for the result.
 */
#include "KateField.h"

#include "LibatspiObject.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace quill::testing {

namespace {

using namespace std::chrono_literals;

// Serves both as the file's name on disk and as the accessible name findView() looks for, so the
// two uses have to stay equal.
const QString kDocument = QStringLiteral("road.txt");

/// The editable text object named `name` below `object`, menus and tool bars left out.
LibatspiObject findView(AtspiAccessible* object, const QString& name, int depth) {
    // libatspi returns -1 here when the call fails, which the next check treats like a branch
    // without a match.
    const int count = atspi_accessible_get_child_count(object, nullptr);
    // Each child costs calls to the other process, so very deep or very wide branches are given up
    // rather than walked.
    if (depth > 24 || count < 0 || count > 400) {
        return LibatspiObject();
    }
    for (int i = 0; i < count; ++i) {
        LibatspiObject child(atspi_accessible_get_child_at_index(object, i, nullptr));
        if (child.object == nullptr) {
            continue;
        }
        const AtspiRole role = atspi_accessible_get_role(child.object, nullptr);
        if (role == ATSPI_ROLE_TEXT && child.has(ATSPI_STATE_EDITABLE)) {
            // The name is a copy the caller owns: it is compared first and freed on both outcomes.
            gchar* childName = atspi_accessible_get_name(child.object, nullptr);
            const bool named = childName != nullptr && QString::fromUtf8(childName) == name;
            g_free(childName);
            if (named) {
                return child;
            }
        }
        if (role == ATSPI_ROLE_MENU_BAR || role == ATSPI_ROLE_TOOL_BAR || role == ATSPI_ROLE_MENU) {
            continue;
        }
        // Depth first: the first match in tree order ends the whole search, and its reference
        // moves up through the callers.
        if (LibatspiObject found = findView(child.object, name, depth + 1); found.object != nullptr) {
            return found;
        }
    }
    return LibatspiObject();
}

} // namespace

// Keeps the libatspi type out of the header. The const methods can still replace the view, because
// a const unique_ptr does not make what it points to const.
struct KateField::Reader {
    LibatspiObject view; // the document's text view, once found
};

KateField::KateField(const QByteArray& document)
    : ProgramWindow(QStringLiteral("Kate"))
    , m_reader(std::make_unique<Reader>()) {
    // A function-local static, so libatspi is initialised once however many fields a test run
    // creates.
    static const bool initialised = atspi_init() >= 0;
    (void)initialised;
    // Its own settings and session: a Kate stopped earlier may have left a session to restore.
    auto environment = QProcessEnvironment::systemEnvironment();
    // Each variable gets a folder of its own name, for example XDG_CACHE_HOME points at
    // XDG_CACHE_HOME inside m_dir.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = m_dir.filePath(QString::fromLatin1(name));
        (void)QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(name), folder);
    }
    // On the X display whatever the tests run on; its accessibility as the desktop's switch sets it.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    // If inherited, this would turn Qt's accessibility on regardless of the desktop's switch.
    environment.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    m_process.setProcessEnvironment(environment);
    const QString path = m_dir.filePath(kDocument);
    QFile file(path);
    (void)file.open(QIODevice::WriteOnly);
    (void)file.write(document);
    // Closed before the start, so that Kate opens the file with its full text on disk.
    file.close();
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("kate.log")));
    m_process.start(QStringLiteral("kate"), {QStringLiteral("--new"), path});
    (void)m_process.waitForStarted(5000);
}

KateField::~KateField() = default;

bool KateField::installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("kate")).isEmpty();
}

// The child count doubles as a sign of life: a negative value means the cached object no longer
// answers, and the search starts over. The pointer returned is borrowed from m_reader and stays
// valid until a later call replaces the view.
AtspiAccessible* KateField::view() const {
    if (m_reader->view.object == nullptr ||
        atspi_accessible_get_child_count(m_reader->view.object, nullptr) < 0) {
        m_reader->view = LibatspiObject();
        const qint64 owner = pid();
        LibatspiObject desktop(atspi_get_desktop(0));
        // Without a running process the count is 0 and the loop is skipped.
        const int count = owner > 0 ? atspi_accessible_get_child_count(desktop.object, nullptr) : 0;
        for (int i = 0; i < count && m_reader->view.object == nullptr; ++i) {
            LibatspiObject application(atspi_accessible_get_child_at_index(desktop.object, i, nullptr));
            if (application.object != nullptr &&
                atspi_accessible_get_process_id(application.object, nullptr) == owner) {
                m_reader->view = findView(application.object, kDocument, 0);
            }
        }
    }
    return m_reader->view.object;
}

QJsonObject KateField::dump() const {
    if (view() == nullptr) {
        return {};
    }
    // Read after view() has refreshed the cache, so all three fields come from the same object.
    const auto& view = m_reader->view;
    const bool active = view.has(ATSPI_STATE_FOCUSED) &&
                        xdotool({QStringLiteral("getactivewindow")}).value_or(QString()) == windowID();
    return {{QStringLiteral("editor"), view.text()},
            {QStringLiteral("selected"), view.selection()},
            {QStringLiteral("focus"), active ? QStringLiteral("editor") : QStringLiteral("none")}};
}

std::optional<int> KateField::characterCount() const {
    AtspiText* text = view() != nullptr ? atspi_accessible_get_text_iface(m_reader->view.object) : nullptr;
    if (text == nullptr) {
        return std::nullopt;
    }
    const int count = atspi_text_get_character_count(text, nullptr);
    g_object_unref(text);
    // A failed call gives -1, which becomes nullopt; 0 stays a real answer, an empty document.
    return count >= 0 ? std::optional<int>(count) : std::nullopt;
}

QString KateField::textBetween(int start, int end) const {
    AtspiText* text = view() != nullptr ? atspi_accessible_get_text_iface(m_reader->view.object) : nullptr;
    if (text == nullptr) {
        return {};
    }
    gchar* value = atspi_text_get_text(text, start, end, nullptr);
    QString result = value != nullptr ? QString::fromUtf8(value) : QString();
    g_free(value);
    g_object_unref(text);
    return result;
}

// The keys go to whichever window has the keyboard focus, so Kate must be activated first. When
// xdotool fails the wait is skipped and the result is false.
bool KateField::clear() const {
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"),
                    QStringLiteral("ctrl+a"), QStringLiteral("Delete")})
               .has_value() &&
           waitUntil([this] { return dump().value(QStringLiteral("editor")).toString().isEmpty(); }, 10s);
}

} // namespace quill::testing
