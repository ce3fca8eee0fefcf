/*
 * Runs LibreOffice Writer on a private profile and reads its document, paragraph by paragraph,
 * through libatspi. The process started here may not be the one that owns the window, so the chain
 * begins at the window: windowID() finds it by title, pid() asks for its owner, and dump() and
 * activeLine() look for the application with that process id. dump() caches the document object in
 * m_reader, while activeLine() searches afresh. WriterPage puts a FieldWindow face on a shared
 * document; it brings the window to the front and empties it before a test types.
 */
#include "WriterDocument.h"

#include "LibatspiObject.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <atspi/atspi.h>
#include <csignal>

namespace quill::testing {

namespace {

using namespace std::chrono_literals;

// A profile that has seen its first start: no tip of the day over the document.
constexpr char kSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

using Ref = LibatspiObject;

AtspiRole roleOf(AtspiAccessible* object) {
    return atspi_accessible_get_role(object, nullptr);
}

/// The first object of `role` below `object`, menus and tool bars left out.
Ref findRole(AtspiAccessible* object, AtspiRole role, int depth) {
    const int count = atspi_accessible_get_child_count(object, nullptr);
    // Stops at failed calls (a count of -1) and at branches too deep or too wide to be worth the
    // calls to the other process.
    if (depth > 16 || count < 0 || count > 200) {
        return Ref();
    }
    for (int i = 0; i < count; ++i) {
        Ref child(atspi_accessible_get_child_at_index(object, i, nullptr));
        if (child.object == nullptr) {
            continue;
        }
        const AtspiRole childRole = roleOf(child.object);
        // The role is compared before menu and tool bars are skipped, so a search for one of those
        // roles would still succeed.
        if (childRole == role) {
            return child;
        }
        if (childRole == ATSPI_ROLE_MENU_BAR || childRole == ATSPI_ROLE_TOOL_BAR) {
            continue;
        }
        if (Ref found = findRole(child.object, role, depth + 1); found.object != nullptr) {
            return found;
        }
    }
    return Ref();
}

} // namespace

// Lets the header do without libatspi, and lets the const dump() replace the cached object.
struct WriterDocument::Reader {
    Ref document; // the document's text object, once found
};

WriterDocument::WriterDocument(const QString& file)
    : m_reader(std::make_unique<Reader>()) {
    static const bool initialised = atspi_init() >= 0;
    (void)initialised;
    // The settings file belongs in the "user" folder below the profile that -env:UserInstallation
    // names further down; if the two paths drift apart, Writer starts on a profile without these
    // settings.
    const QString user = m_dir.filePath(QStringLiteral("profile/user"));
    QDir().mkpath(user);
    QFile settings(user + QStringLiteral("/registrymodifications.xcu"));
    if (settings.open(QIODevice::WriteOnly)) {
        settings.write(kSettings);
        settings.close();
    }
    auto environment = QProcessEnvironment::systemEnvironment();
    // The GTK 3 front end, with its accessibility bridge (as a user's desktop has it).
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    // Removed so that the bridge finds the bus the desktop session announces, not one inherited
    // from the test's environment.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("soffice.log")));
    // The private UserInstallation also keeps this start apart from a LibreOffice already running
    // on the user's profile, which would otherwise take over the request.
    QStringList arguments{QStringLiteral("--writer"), QStringLiteral("--norestore"),
                          QStringLiteral("--nologo"),
                          QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("profile"))).toString()};
    if (!file.isEmpty()) {
        arguments << file;
    }
    m_process.start(QStringLiteral("soffice"), arguments);
    (void)m_process.waitForStarted(10000);
}

// Order matters: pid() goes through the visible window, so it has to be asked before anything is
// stopped. The window's process gets SIGTERM and up to five seconds for its /proc entry to
// disappear, then SIGKILL. Our own child follows, and m_dir is removed last, as members are
// destroyed after this body.
WriterDocument::~WriterDocument() {
    // The window's process may be a second start, not our child: it goes first, by its own PID.
    if (const qint64 window = pid(); window > 0 && window != m_process.processId()) {
        ::kill(static_cast<pid_t>(window), SIGTERM);
        (void)waitUntil([window] { return !QFile::exists(QStringLiteral("/proc/%1").arg(window)); }, 5s);
        ::kill(static_cast<pid_t>(window), SIGKILL);
    }
    test::stopChild(m_process, 5000, 2000);
}

// The GTK 3 plug-in is required as well, because the constructor forces that front end.
bool WriterDocument::installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() &&
           QFile::exists(QStringLiteral("/usr/lib/libreoffice/program/libvclplug_gtk3lo.so"));
}

// Searches by title, not by the child's process id, since the window may belong to another
// process. The "$" ties the pattern to the title's end. xdotool prints one id per line and the
// first is taken.
QString WriterDocument::windowID() const {
    const auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--name"), QStringLiteral(" - LibreOffice Writer$")});
    return found ? found->section(u'\n', 0, 0) : QString();
}

// Gives 0 without a window, and also when xdotool fails, because an empty string converts to 0.
// Callers rely on this and test for a value above 0.
qint64 WriterDocument::pid() const {
    const QString window = windowID();
    return window.isEmpty()
               ? 0
               : xdotool({QStringLiteral("getwindowpid"), window}).value_or(QString()).toLongLong();
}

QJsonObject WriterDocument::dump() const {
    // A negative child count shows that the cached object has stopped answering, for instance
    // after its document was closed.
    if (m_reader->document.object == nullptr ||
        atspi_accessible_get_child_count(m_reader->document.object, nullptr) < 0) {
        // The move assignment swaps, so the old reference ends up in the temporary and is released
        // at the end of this statement.
        m_reader->document = Ref();
        const qint64 owner = pid();
        Ref desktop(atspi_get_desktop(0));
        const int count = owner > 0 ? atspi_accessible_get_child_count(desktop.object, nullptr) : 0;
        for (int i = 0; i < count && m_reader->document.object == nullptr; ++i) {
            Ref application(atspi_accessible_get_child_at_index(desktop.object, i, nullptr));
            if (application.object != nullptr &&
                atspi_accessible_get_process_id(application.object, nullptr) == owner) {
                m_reader->document = findRole(application.object, ATSPI_ROLE_DOCUMENT_TEXT, 0);
            }
        }
        if (m_reader->document.object == nullptr) {
            return {};
        }
    }
    AtspiAccessible* document = m_reader->document.object;
    // Empty paragraphs count too: "a", "" and "b" are joined to "a\n\nb".
    QStringList paragraphs;
    QString selected;
    bool focused = false;
    const int count = atspi_accessible_get_child_count(document, nullptr);
    for (int i = 0; i < count; ++i) {
        Ref child(atspi_accessible_get_child_at_index(document, i, nullptr));
        if (child.object == nullptr || roleOf(child.object) != ATSPI_ROLE_PARAGRAPH) {
            // Other children of the document are left out of the text.
            continue;
        }
        paragraphs << child.text();
        // The selection is taken from the focused paragraph alone, so with a selection across
        // several paragraphs the result holds just that paragraph's part.
        if (child.has(ATSPI_STATE_FOCUSED)) {
            focused = true;
            selected = child.selection();
        }
    }
    // The check for the active window costs xdotool calls and is skipped when no paragraph has the
    // focus.
    const bool active =
        focused && xdotool({QStringLiteral("getactivewindow")}).value_or(QString()) == windowID();
    return {{QStringLiteral("editor"), paragraphs.join(u'\n')},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("focus"), active ? QStringLiteral("editor") : QStringLiteral("none")}};
}

// Needs Writer to have the keyboard focus, as the keys go to the focused window. An emptied
// document that keeps a single empty paragraph joins to "", which ends the wait; two empty
// paragraphs would read "\n" and not count as empty.
bool WriterDocument::clear() const {
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"),
                    QStringLiteral("ctrl+a"), QStringLiteral("Delete")})
               .has_value() &&
           waitUntil([this] { return dump().value(QStringLiteral("editor")).toString().isEmpty(); }, 10s);
}

bool WriterDocument::writeLongDocument(const QString& path, int paragraphs) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
               R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" )"
               R"(office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>
)");
    for (int i = 1; i <= paragraphs; ++i) {
        file.write(QStringLiteral("<text:p>Line %1 ends here.</text:p>\n").arg(i).toUtf8());
    }
    file.write("</office:text></office:body></office:document>\n");
    // QFile buffers its writes, so the flush is where a failure to get the remaining data out
    // shows up in the result.
    return file.flush();
}

// Walks all windows of the process instead of using the object cached by dump(), which stands for
// one document only. In each window the first document found is searched for a focused paragraph,
// and the first hit is returned.
QString WriterDocument::activeLine() const {
    const qint64 owner = pid();
    Ref desktop(atspi_get_desktop(0));
    const int count = owner > 0 ? atspi_accessible_get_child_count(desktop.object, nullptr) : 0;
    for (int i = 0; i < count; ++i) {
        Ref application(atspi_accessible_get_child_at_index(desktop.object, i, nullptr));
        if (application.object == nullptr ||
            atspi_accessible_get_process_id(application.object, nullptr) != owner) {
            continue;
        }
        const int windows = atspi_accessible_get_child_count(application.object, nullptr);
        for (int w = 0; w < windows; ++w) {
            Ref window(atspi_accessible_get_child_at_index(application.object, w, nullptr));
            if (window.object == nullptr) {
                continue;
            }
            Ref document = findRole(window.object, ATSPI_ROLE_DOCUMENT_TEXT, 0);
            const int paragraphs =
                document.object != nullptr ? atspi_accessible_get_child_count(document.object, nullptr) : 0;
            for (int p = 0; p < paragraphs; ++p) {
                Ref paragraph(atspi_accessible_get_child_at_index(document.object, p, nullptr));
                if (paragraph.object != nullptr && paragraph.has(ATSPI_STATE_FOCUSED)) {
                    return paragraph.text();
                }
            }
        }
    }
    return {};
}

// Activation is repeated on each poll, because the window may not exist yet or may not accept the
// focus at once. Clearing runs only after the editor reports the focus, since its keys would
// otherwise land in another window. If the focus does not arrive within 60 seconds, clear() is not
// called and empty() stays false.
WriterPage::WriterPage(std::shared_ptr<WriterDocument> document)
    : m_document(std::move(document)) {
    m_empty = waitUntil(
                  [this] {
                      return activate() &&
                             dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
                  },
                  60s) &&
              m_document->clear();
}

} // namespace quill::testing
