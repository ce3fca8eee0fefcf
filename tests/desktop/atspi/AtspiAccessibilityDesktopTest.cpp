#include "DesktopTarget.h"
#include "platform/AXAttribute.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiConnection.h"
#include "platform/atspi/AtspiElementNode.h"
#include "platform/atspi/AtspiPermissionProbes.h"
#include "platform/atspi/AtspiRoles.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <string_view>
#include <thread>

namespace quill::atspi {
namespace {

using namespace std::chrono_literals;
using testing::DesktopTarget;
using testing::waitUntil;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// Chinese, an emoji outside the BMP and a combining acute: Qt counts 9 units, GTK 8 code points.
const QString kText = QStringLiteral("中文\U0001F600 e\u0301\U0001F600x");

enum class Field { editor, line, password };

struct Toolkit {
    const char* name;
    const char* program;
};

std::vector<Toolkit> toolkits() {
    std::vector<Toolkit> list{{"qt", QUILL_QT_FIELD}};
#ifdef QUILL_GTK_FIELD
    list.push_back({"gtk", QUILL_GTK_FIELD});
#endif
    return list;
}

/// How long something took on the calling thread, and how much of it the thread spent ready to run
/// while the machine gave it no CPU (the kernel's scheduler statistics): on a loaded machine that wait
/// belongs to the machine, not to the time-out being measured.
class ThreadStopwatch {
public:
    ThreadStopwatch()
        : m_start(std::chrono::steady_clock::now())
        , m_waitedAtStart(waitedForACpu()) {}

    [[nodiscard]] qint64 elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     m_start)
            .count();
    }
    /// The elapsed time less the time spent waiting for a CPU.
    [[nodiscard]] qint64 ownMs() const {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(waitedForACpu() - m_waitedAtStart);
        return elapsedMs() - waited.count();
    }

private:
    [[nodiscard]] static std::chrono::nanoseconds waitedForACpu() {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const auto fields = file.readAll().split(' ');
        return std::chrono::nanoseconds(fields.size() > 1 ? fields.at(1).toLongLong() : 0);
    }

    std::chrono::steady_clock::time_point m_start;
    std::chrono::nanoseconds m_waitedAtStart;
};

class AtspiDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILL_DESKTOP_ATSPI") != QLatin1String("1") ||
            qEnvironmentVariable("QUILL_DESKTOP_X11") != QLatin1String("1")) {
            GTEST_SKIP() << "needs X11 and the accessibility bus: run inside tests/desktop/session";
        }
        m_status = std::make_unique<AccessibilityStatus>(m_dir.filePath(QStringLiteral("marker")));
        m_accessibility = std::make_unique<AtspiAccessibility>(*m_status);
        m_connection = AtspiConnection::open(std::chrono::steady_clock::now() + 2s);
        ASSERT_NE(m_connection, nullptr);
    }

    [[nodiscard]] std::optional<AccessibilityElement> focused(Nanoseconds timeout = 300ms) {
        const auto read = m_accessibility->copyAttribute(m_accessibility->systemWideElement(),
                                                         ax::kFocusedUIElement, timeout);
        return read.succeeded() ? read.value->element() : std::nullopt;
    }

    [[nodiscard]] qint64 pidOf(const AccessibilityElement& element) {
        const auto read = m_accessibility->processID(element, 300ms);
        return read.succeeded() ? *read.value : 0;
    }

    /// The application's bus name, once it has registered.
    [[nodiscard]] std::optional<QString> busOf(qint64 pid) {
        std::optional<QString> bus;
        (void)waitUntil([&] {
            const auto window = m_accessibility->copyAttribute(m_accessibility->applicationElement(pid),
                                                               ax::kFocusedWindow, 300ms);
            if (!window.succeeded() || !window.value->element()) {
                return false;
            }
            const auto* node = dynamic_cast<const AtspiElementNode*>(window.value->element()->node());
            bus = node->ref().bus;
            return true;
        });
        return bus;
    }

    /// The field of the target's window, found by its AT-SPI role and states.
    [[nodiscard]] std::optional<AtspiObjectRef> find(qint64 pid, Field field) {
        const auto bus = busOf(pid);
        if (!bus) {
            return std::nullopt;
        }
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        QList<AtspiObjectRef> queue{{*bus, AtspiObjectRef::kRootPath}};
        while (!queue.isEmpty()) {
            const auto ref = queue.takeFirst();
            const auto role = m_connection->call(
                AtspiConnection::method(ref, kAccessible, QStringLiteral("GetRole")), deadline);
            const auto state = m_connection->call(
                AtspiConnection::method(ref, kAccessible, QStringLiteral("GetState")), deadline);
            const auto states = qdbus_cast<QList<uint>>(state.argument(0));
            const auto value = role.argument(0).toUInt();
            const bool multi = AtspiRoles::has(states, AtspiRoles::multiLine);
            const bool textual = value == AtspiRoles::text || value == AtspiRoles::entry;
            const bool match = (field == Field::password && value == AtspiRoles::passwordText) ||
                               (field == Field::line && textual && !multi) ||
                               (field == Field::editor && textual && multi);
            if (match) {
                return ref;
            }
            const auto children = m_connection->call(
                AtspiConnection::method(ref, kAccessible, QStringLiteral("GetChildren")), deadline);
            const auto argument = children.argument(0).value<QDBusArgument>();
            argument.beginArray();
            while (!argument.atEnd()) {
                AtspiObjectRef child;
                QDBusObjectPath path;
                argument.beginStructure();
                argument >> child.bus >> path;
                argument.endStructure();
                child.path = path.path();
                queue.append(child);
            }
            argument.endArray();
        }
        return std::nullopt;
    }

    bool grabFocus(const AtspiObjectRef& ref) {
        const auto reply =
            m_connection->call(AtspiConnection::method(ref, QStringLiteral("org.a11y.atspi.Component"),
                                                       QStringLiteral("GrabFocus")),
                               std::chrono::steady_clock::now() + 2s);
        return reply.ok() && reply.argument(0).toBool();
    }

    /// The editor of `target` once its window is active and the editor has the desktop's focus; nothing
    /// when the target did not start or that did not happen in time.
    [[nodiscard]] std::optional<AccessibilityElement> focusedEditor(const DesktopTarget& target) {
        if (!target.started() || !waitUntil([&] { return target.activate(); })) {
            return std::nullopt;
        }
        const auto editorRef = find(target.pid(), Field::editor);
        if (!editorRef || !waitForFocus(*editorRef)) {
            return std::nullopt;
        }
        return AtspiElementNode::object(*editorRef);
    }

    /// Waits until the desktop's focused element is `ref`.
    bool waitForFocus(const AtspiObjectRef& ref) {
        const auto expected = AtspiElementNode::object(ref);
        return waitUntil([&] { return focused() == expected; });
    }

    [[nodiscard]] std::optional<AXRange> selection(const AccessibilityElement& element) {
        const auto read = m_accessibility->copyAttribute(element, ax::kSelectedTextRange, 300ms);
        return read.succeeded() ? read.value->range() : std::nullopt;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<AccessibilityStatus> m_status;
    std::unique_ptr<AtspiAccessibility> m_accessibility;
    std::shared_ptr<AtspiConnection> m_connection;
};

TEST_F(AtspiDesktopTest, ReadsTextCaretAndSelectionInUTF16InBothToolkits) {
    for (const auto& toolkit : toolkits()) {
        SCOPED_TRACE(toolkit.name);
        DesktopTarget target(QString::fromUtf8(toolkit.program),
                             QStringLiteral("quill-text-%1").arg(toolkit.name));
        const auto focused = focusedEditor(target);
        ASSERT_TRUE(focused);
        const auto& editor = *focused;
        EXPECT_EQ(pidOf(editor), target.pid());

        ASSERT_EQ(m_accessibility->isAttributeSettable(editor, ax::kValue, 300ms).value, true);
        ASSERT_EQ(m_accessibility->setAttribute(editor, ax::kValue, kText, 300ms), AXError::success);
        ASSERT_TRUE(
            waitUntil([&] { return target.dump().value(QStringLiteral("editor")).toString() == kText; }));
        // A starved field may answer one read late; what is read is the point here, not how fast.
        auto value = m_accessibility->copyAttribute(editor, ax::kValue, 300ms);
        ASSERT_TRUE(waitUntil([&] {
            value = value.succeeded() ? value : m_accessibility->copyAttribute(editor, ax::kValue, 300ms);
            return value.succeeded();
        }));
        EXPECT_EQ(value.value->string(), kText);

        // The caret two graphemes from the end (after the combining mark), then a two-grapheme selection.
        ASSERT_TRUE(
            testing::xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                              QStringLiteral("ctrl+End"), QStringLiteral("Left"), QStringLiteral("Left")}));
        ASSERT_TRUE(waitUntil([&] {
            return selection(editor) == AXRange{7, 0};
        })) << selection(editor).value_or(AXRange{-1, -1}).location;
        EXPECT_EQ(value.value->string()->left(7), QStringLiteral("中文\U0001F600 e\u0301"));
        ASSERT_TRUE(testing::xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                      QStringLiteral("shift+Left"), QStringLiteral("shift+Left")}));
        ASSERT_TRUE(waitUntil([&] {
            return selection(editor) == AXRange{4, 3};
        })) << selection(editor).value_or(AXRange{-1, -1}).location;
        // The mark read without the text keeps the toolkit's offsets: GTK counts the emoji once.
        const auto mark = m_accessibility->copyAttribute(editor, ax::kSelectionMark, 300ms);
        ASSERT_TRUE(mark.succeeded());
        EXPECT_EQ(mark.value->range(), (AXRange{std::string_view(toolkit.name) == "gtk" ? 3 : 4, 3}));
        // The caret alone sits where the selection was drawn to: its start.
        const auto caretMark = m_accessibility->copyAttribute(editor, ax::kCaretMark, 300ms);
        ASSERT_TRUE(caretMark.succeeded());
        EXPECT_EQ(caretMark.value->range(), (AXRange{std::string_view(toolkit.name) == "gtk" ? 3 : 4, 0}));

        // Writes convert back: select "文😀 " and put the caret after the last emoji.
        ASSERT_EQ(m_accessibility->setAttribute(editor, ax::kSelectedTextRange, AXRange{1, 4}, 300ms),
                  AXError::success);
        EXPECT_TRUE(waitUntil([&] { return selection(editor) == AXRange{1, 4}; }));
        ASSERT_EQ(m_accessibility->setAttribute(editor, ax::kSelectedTextRange, AXRange{9, 0}, 300ms),
                  AXError::success);
        EXPECT_TRUE(waitUntil([&] { return selection(editor) == AXRange{9, 0}; }));

        // Where a toast would go: the caret inside the field's frame.
        const auto frame = m_accessibility->frame(editor, 300ms);
        const auto caret = m_accessibility->caretBounds(editor, 300ms);
        ASSERT_TRUE(frame.succeeded());
        ASSERT_TRUE(caret.succeeded());
        EXPECT_FALSE(frame.value->isEmpty());
        EXPECT_TRUE(frame.value->adjusted(-2, -2, 2, 2).contains(caret.value->center()))
            << caret.value->x() << "," << caret.value->y();

        const auto role = m_accessibility->copyAttribute(editor, ax::kRole, 300ms);
        ASSERT_TRUE(role.succeeded());
        EXPECT_EQ(role.value->string(), ax::kRoleTextArea);
        const auto window = m_accessibility->copyAttribute(editor, ax::kWindow, 300ms);
        ASSERT_TRUE(window.succeeded());
        const auto focusedWindow = m_accessibility->copyAttribute(
            m_accessibility->applicationElement(target.pid()), ax::kFocusedWindow, 300ms);
        ASSERT_TRUE(focusedWindow.succeeded());
        EXPECT_EQ(window.value->element(), focusedWindow.value->element());
        EXPECT_TRUE(m_accessibility->copyAttribute(*window.value->element(), ax::kTitle, 300ms).succeeded());

        // An emptied field reads as empty text, each piece of it: a null string would start with no text
        // at all, not even the empty text before a sentence, and the field would count as unread.
        ASSERT_EQ(m_accessibility->setAttribute(editor, ax::kValue, QStringLiteral(""), 300ms),
                  AXError::success);
        ASSERT_TRUE(
            waitUntil([&] { return target.dump().value(QStringLiteral("editor")).toString().isEmpty(); }));
        Accessibility::Read<QStringList> pieces;
        ASSERT_TRUE(waitUntil([&] {
            pieces = m_accessibility->copyTextPieces(editor, {0, 0, 0, 512}, 300ms);
            return pieces.succeeded();
        }));
        ASSERT_EQ(pieces.value->size(), 3);
        for (const QString& piece : *pieces.value) {
            EXPECT_TRUE(piece.isEmpty());
            EXPECT_TRUE(piece.startsWith(QLatin1String("")));
        }
    }
}

// Each key that lands in a field is reported as a text or caret change; once typing stops, so does
// the count: what a read-back waits on before it trusts a read.
TEST_F(AtspiDesktopTest, CountsTheTextChangesAFieldReports) {
    for (const auto& toolkit : toolkits()) {
        SCOPED_TRACE(toolkit.name);
        DesktopTarget target(QString::fromUtf8(toolkit.program),
                             QStringLiteral("quill-changes-%1").arg(toolkit.name));
        const auto focused = focusedEditor(target);
        ASSERT_TRUE(focused);
        const auto& editor = *focused;
        ASSERT_TRUE(waitUntil([&] { return m_accessibility->textChangeCount(editor).has_value(); }));
        // The subscription reaches the application some time after the session opened: keys typed
        // until it did are not counted, so keys go on until they are.
        const auto before = *m_accessibility->textChangeCount(editor);
        ASSERT_TRUE(waitUntil([&] {
            (void)testing::xdotool({QStringLiteral("type"), QStringLiteral("a")});
            return m_accessibility->textChangeCount(editor).value_or(0) > before;
        }));
        const auto counted = *m_accessibility->textChangeCount(editor);
        ASSERT_TRUE(testing::xdotool({QStringLiteral("type"), QStringLiteral("bcd")}));
        EXPECT_TRUE(waitUntil([&] {
            return m_accessibility->textChangeCount(editor).value_or(0) >= counted + 3;
        })) << *m_accessibility->textChangeCount(editor) - counted;
        // Typing stopped: the count comes to rest.
        auto last = *m_accessibility->textChangeCount(editor);
        auto since = std::chrono::steady_clock::now();
        EXPECT_TRUE(waitUntil([&] {
            const auto now = *m_accessibility->textChangeCount(editor);
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since >= 300ms;
        }));
    }
}

// A field focused before we listened, below a pane that manages its descendants and keeps no focus of
// its own (as Writer's paragraph in its document): no focus event names it, and it is still the focus,
// read and followed as any field.
TEST_F(AtspiDesktopTest, AFieldFocusedBelowAManagingPaneBeforeWeListenedIsTheFocus) {
    const DesktopTarget target(QStringLiteral(QUILL_QT_FIELD), QStringLiteral("Managed field"),
                               {QStringLiteral("--managed")});
    // Only the target's own word until then: our first call opens our connection to the bus.
    ASSERT_TRUE(waitUntil(
        [&] {
            return target.activate() &&
                   target.dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
        },
        30s));
    std::optional<AccessibilityElement> editor;
    ASSERT_TRUE(waitUntil(
        [&] {
            editor = focused();
            return editor && pidOf(*editor) == target.pid();
        },
        10s));
    EXPECT_EQ(m_accessibility->copyAttribute(*editor, ax::kEditable, 300ms).value,
              AccessibilityValue::fromBool(true));
    ASSERT_TRUE(testing::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                  QStringLiteral("managed")}));
    EXPECT_TRUE(waitUntil([&] {
        return m_accessibility->copyAttribute(*editor, ax::kValue, 300ms).value ==
               AccessibilityValue(QStringLiteral("managed"));
    }));
    EXPECT_EQ(selection(*editor), (AXRange{7, 0}));
}

// An application that marks a list's current item and its status buttons focused beside its editor, and
// tells of the list's item as of a focus after the editor's (as Kate does): the editor is the focus, to a
// backend that heard the focus events and to one that walks the desktop. Once the list really has the
// focus, the focus takes no text.
TEST_F(AtspiDesktopTest, BesideObjectsMarkedFocusedTheFocusedEditorIsTheFocus) {
    const QString control = m_dir.filePath(QStringLiteral("control"));
    const DesktopTarget target(QStringLiteral(QUILL_QT_FIELD), QStringLiteral("Stray focus"),
                               {QStringLiteral("--stray-focus"), QStringLiteral("--control"), control});
    ASSERT_TRUE(waitUntil(
        [&] {
            return target.activate() &&
                   target.dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
        },
        30s));
    const auto editorRef = find(target.pid(), Field::editor);
    ASSERT_TRUE(editorRef);
    const auto editor = AtspiElementNode::object(*editorRef);
    // The list's item is told of after the editor's focus, and again with each change of the text.
    ASSERT_TRUE(testing::xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("kate")}));
    ASSERT_TRUE(waitUntil(
        [&] { return target.dump().value(QStringLiteral("editor")).toString() == QLatin1String("kate"); }));
    EXPECT_TRUE(waitUntil([&] { return focused() == editor; }, 5s));
    AtspiAccessibility fresh(*m_status);
    const auto walked = fresh.copyAttribute(fresh.systemWideElement(), ax::kFocusedUIElement, 1s);
    ASSERT_TRUE(walked.succeeded());
    EXPECT_EQ(walked.value->element(), editor);

    QFile file(control);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("side") == 4);
    file.close();
    ASSERT_TRUE(waitUntil(
        [&] { return target.dump().value(QStringLiteral("focus")).toString() == QLatin1String("side"); }));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto element = focused();
            return element && pidOf(*element) == target.pid() && *element != editor;
        },
        5s));
    const auto now = focused();
    ASSERT_TRUE(now);
    EXPECT_EQ(m_accessibility->copyAttribute(*now, ax::kEditable, 300ms).value,
              AccessibilityValue::fromBool(false));
}

TEST_F(AtspiDesktopTest, PasswordFieldsAreSecureTextFields) {
    for (const auto& toolkit : toolkits()) {
        SCOPED_TRACE(toolkit.name);
        DesktopTarget target(QString::fromUtf8(toolkit.program),
                             QStringLiteral("quill-password-%1").arg(toolkit.name));
        ASSERT_TRUE(target.started());
        ASSERT_TRUE(waitUntil([&] { return target.activate(); }));
        const auto password = find(target.pid(), Field::password);
        ASSERT_TRUE(password);
        ASSERT_TRUE(grabFocus(*password));
        ASSERT_TRUE(waitForFocus(*password));
        const auto element = AtspiElementNode::object(*password);
        EXPECT_EQ(m_accessibility->copyAttribute(element, ax::kRole, 300ms).value,
                  AccessibilityValue(ax::kRoleTextField));
        EXPECT_EQ(m_accessibility->copyAttribute(element, ax::kSubrole, 300ms).value,
                  AccessibilityValue(ax::kRoleSecureTextField));
    }
}

TEST_F(AtspiDesktopTest, AStoppedTargetTimesOutInBoundsWhileTheGuiThreadRuns) {
    for (const auto& toolkit : toolkits()) {
        SCOPED_TRACE(toolkit.name);
        DesktopTarget target(QString::fromUtf8(toolkit.program),
                             QStringLiteral("quill-stopped-%1").arg(toolkit.name));
        ASSERT_TRUE(target.started());
        const auto editorRef = find(target.pid(), Field::editor);
        ASSERT_TRUE(editorRef);
        const auto editor = AtspiElementNode::object(*editorRef);
        ASSERT_TRUE(m_accessibility->copyAttribute(editor, ax::kValue, 300ms).succeeded());

        ASSERT_EQ(::kill(static_cast<pid_t>(target.pid()), SIGSTOP), 0);
        constexpr auto timeout = 200ms;
        std::atomic<bool> inCall{false};
        std::atomic<bool> done{false};
        AXError error = AXError::success;
        qint64 elapsedMs = 0;
        qint64 ownMs = 0;
        std::thread worker([&] {
            const ThreadStopwatch timer;
            inCall = true;
            error = m_accessibility->copyAttribute(editor, ax::kSelectedTextRange, timeout).error;
            inCall = false;
            elapsedMs = timer.elapsedMs();
            ownMs = timer.ownMs();
            done = true;
        });
        // Ticks while the worker waits: a GUI thread held for the call gets at most one, late, after it.
        // Not a rate: a loaded machine runs this thread only now and then.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ticks += inCall ? 1 : 0; });
        ticker.start(10);
        const bool finished = waitUntil([&] { return done.load(); }, 2s);
        worker.join();
        ticker.stop();
        ASSERT_TRUE(finished);
        EXPECT_EQ(error, AXError::cannotComplete);
        EXPECT_LE(ownMs, 250) << "elapsed " << elapsedMs << " ms";
        EXPECT_GE(ticks, 2);

        // The same bound holds on the calling thread itself, and for the focus read.
        const ThreadStopwatch timer;
        EXPECT_EQ(m_accessibility->copyAttribute(editor, ax::kValue, 100ms).error, AXError::cannotComplete);
        EXPECT_LE(timer.ownMs(), 150) << "elapsed " << timer.elapsedMs() << " ms";
        ::kill(static_cast<pid_t>(target.pid()), SIGCONT);
        EXPECT_TRUE(
            waitUntil([&] { return m_accessibility->copyAttribute(editor, ax::kValue, 300ms).succeeded(); }));
    }
}

// A call's wait ends by its deadline on the caller's clock. The D-Bus library's own time-out is armed,
// fired and handled on the one D-Bus thread of the process (which also carries every event and reply):
// while that thread was held up, a 200 ms call ended tens of milliseconds late on a busy machine.
TEST_F(AtspiDesktopTest, ACallEndsByItsDeadlineWhileTheBusThreadIsHeldUp) {
    DesktopTarget target(QString::fromUtf8(toolkits().front().program), QStringLiteral("quill-held-bus"));
    ASSERT_TRUE(target.started());
    const auto editorRef = find(target.pid(), Field::editor);
    ASSERT_TRUE(editorRef);
    const auto editor = AtspiElementNode::object(*editorRef);
    ASSERT_TRUE(m_accessibility->copyAttribute(editor, ax::kValue, 300ms).succeeded());

    // The bus's own interface object lives on that thread: a task queued to it holds the thread.
    auto* busThreadObject = QDBusConnection::sessionBus().interface();
    ASSERT_NE(busThreadObject->thread(), QThread::currentThread());
    std::atomic<bool> holding{false};
    QMetaObject::invokeMethod(
        busThreadObject,
        [&holding] {
            holding = true;
            std::this_thread::sleep_for(1500ms);
            holding = false;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }, 5s));

    // A live field: its answer arrives but is not read while the thread is held.
    for (const auto& timeout : {100ms, 200ms}) {
        const ThreadStopwatch timer;
        const auto read = m_accessibility->copyAttribute(editor, ax::kSelectedTextRange, timeout);
        const auto own = timer.ownMs();
        const auto elapsed = timer.elapsedMs();
        EXPECT_EQ(read.error, AXError::cannotComplete) << timeout.count();
        EXPECT_LE(own, timeout.count() + 50) << timeout.count() << " ms, elapsed " << elapsed << " ms";
    }
    // The wait as it was, on the library's time-out, ends only with the hold: the thread was held while
    // the reads above ran.
    auto plain = m_connection->bus().asyncCall(AtspiConnection::method(*editorRef,
                                                                       QStringLiteral("org.a11y.atspi.Text"),
                                                                       QStringLiteral("GetText"), {0, -1}),
                                               100);
    plain.waitForFinished();
    EXPECT_FALSE(holding.load());
    EXPECT_TRUE(
        waitUntil([&] { return m_accessibility->copyAttribute(editor, ax::kValue, 300ms).succeeded(); }));
}

// Reaching the bus happens on a thread of its own: while the bus's launcher does not answer, a call waits
// for it no longer than its own time-out (a slow answer, not a missing bus), nor behind another caller's
// longer wait, and the connection is there once the launcher answers again.
TEST_F(AtspiDesktopTest, ACallWaitsForTheBusBeingReachedNoLongerThanItsOwnTimeOut) {
    const auto owner = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.a11y.Bus"));
    ASSERT_TRUE(owner.isValid());
    const auto launcher = static_cast<pid_t>(owner.value());
    ASSERT_EQ(::kill(launcher, SIGSTOP), 0);
    const auto resume = qScopeGuard([launcher] { ::kill(launcher, SIGCONT); });
    AtspiAccessibility fresh(*m_status);
    std::atomic<bool> longDone{false};
    std::thread longer([&] {
        (void)fresh.copyAttribute(fresh.systemWideElement(), ax::kFocusedUIElement, 1500ms);
        longDone = true;
    });
    QElapsedTimer timer;
    timer.start();
    const auto read = fresh.copyAttribute(fresh.systemWideElement(), ax::kFocusedUIElement, 100ms);
    const auto elapsed = timer.elapsed();
    EXPECT_EQ(read.error, AXError::cannotComplete);
    EXPECT_LE(elapsed, 400);
    EXPECT_FALSE(longDone.load());
    ::kill(launcher, SIGCONT);
    longer.join();
    EXPECT_TRUE(fresh.isBusReachable(2s));
}

TEST_F(AtspiDesktopTest, FollowsTheFocusAcrossFieldsAndWindows) {
    const auto all = toolkits();
    DesktopTarget first(QString::fromUtf8(all.front().program), QStringLiteral("quill-focus-first"));
    DesktopTarget second(QString::fromUtf8(all.back().program), QStringLiteral("quill-focus-second"));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(second.started());
    const auto firstEditor = find(first.pid(), Field::editor);
    const auto firstLine = find(first.pid(), Field::line);
    const auto secondEditor = find(second.pid(), Field::editor);
    ASSERT_TRUE(firstEditor);
    ASSERT_TRUE(firstLine);
    ASSERT_TRUE(secondEditor);

    ASSERT_TRUE(first.activate());
    ASSERT_TRUE(waitForFocus(*firstEditor));
    ASSERT_TRUE(grabFocus(*firstLine));
    ASSERT_TRUE(waitForFocus(*firstLine));
    ASSERT_TRUE(second.activate());
    ASSERT_TRUE(waitForFocus(*secondEditor));
    EXPECT_EQ(pidOf(*focused()), second.pid());
    ASSERT_TRUE(first.activate());
    ASSERT_TRUE(waitForFocus(*firstLine));
    EXPECT_EQ(pidOf(*focused()), first.pid());

    // A backend that saw none of the focus events finds the field by walking the desktop.
    AtspiAccessibility fresh(*m_status);
    const auto walked = fresh.copyAttribute(fresh.systemWideElement(), ax::kFocusedUIElement, 1s);
    ASSERT_TRUE(walked.succeeded());
    EXPECT_EQ(walked.value->element(), AtspiElementNode::object(*firstLine));

    // The window system names a process without an application on the bus (as a terminal is): there is
    // no focus, whatever the applications beside it last told, and none of them is asked.
    QProcess silent;
    silent.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(silent.waitForStarted());
    const auto stopSilent = qScopeGuard([&] {
        silent.kill();
        silent.waitForFinished();
    });
    for (auto* accessibility : {m_accessibility.get(), &fresh}) {
        accessibility->setFocusedProcess([pid = silent.processId()] { return std::optional<qint64>(pid); });
        const auto none =
            accessibility->copyAttribute(accessibility->systemWideElement(), ax::kFocusedUIElement, 1s);
        EXPECT_EQ(none.error, AXError::noValue);
        accessibility->setFocusedProcess([pid = first.pid()] { return std::optional<qint64>(pid); });
        const auto found =
            accessibility->copyAttribute(accessibility->systemWideElement(), ax::kFocusedUIElement, 1s);
        ASSERT_TRUE(found.succeeded());
        EXPECT_EQ(found.value->element(), AtspiElementNode::object(*firstLine));
    }
}

TEST_F(AtspiDesktopTest, ScreenReaderFlagIsHeldOnlyWhileNeededAndRestoredAfterACrash) {
    ASSERT_EQ(m_status->screenReaderEnabled(), false);
    const QString marker = m_dir.filePath(QStringLiteral("marker"));
    const auto app = m_accessibility->applicationElement(QCoreApplication::applicationPid());
    EXPECT_EQ(m_accessibility->isAttributeSettable(app, ax::kManualAccessibility, 300ms).value, true);
    ASSERT_EQ(m_accessibility->setAttribute(app, ax::kManualAccessibility, AccessibilityValue::fromBool(true),
                                            300ms),
              AXError::success);
    EXPECT_EQ(m_status->screenReaderEnabled(), true);
    EXPECT_EQ(m_accessibility->copyAttribute(app, ax::kEnhancedUserInterface, 300ms).value,
              AccessibilityValue::fromBool(true));
    EXPECT_TRUE(QFile::exists(marker));
    m_status->releaseScreenReader();
    EXPECT_EQ(m_status->screenReaderEnabled(), false);
    EXPECT_FALSE(QFile::exists(marker));

    // A run that died while holding the flag left it on, and its marker behind: the next start puts
    // the user's value back.
    auto set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Set"));
    set.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("ScreenReaderEnabled"),
                      QVariant::fromValue(QDBusVariant(true))});
    ASSERT_EQ(QDBusConnection::sessionBus().call(set, QDBus::Block, 1000).type(), QDBusMessage::ReplyMessage);
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0\n");
    file.close();
    AccessibilityStatus next(marker);
    EXPECT_EQ(next.screenReaderEnabled(), false);
    EXPECT_FALSE(QFile::exists(marker));
}

// The checks that do not block give the synchronous probes' answers, later, on the main thread.
TEST_F(AtspiDesktopTest, AccessibilityIsTrustedWhenTheBusIsUpAndEnabled) {
    for (const bool tapAvailable : {true, false}) {
        AtspiPermissionProbes probes(*m_accessibility, *m_status, [tapAvailable] { return tapAvailable; });
        std::optional<std::pair<bool, bool>> answer;
        bool onMainThread = false;
        probes.checkPermissions([&](AccessibilityTrust trust, bool eventTap) {
            answer = {trust == AccessibilityTrust::granted, eventTap};
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        std::optional<std::pair<bool, bool>> joined; // asked while the first is out: the same answer
        probes.checkPermissions([&](AccessibilityTrust trust, bool eventTap) {
            joined = {trust == AccessibilityTrust::granted, eventTap};
        });
        EXPECT_FALSE(answer.has_value()) << "answered before the call returned";
        EXPECT_TRUE(waitUntil([&] { return answer.has_value() && joined.has_value(); }, 5s));
        EXPECT_EQ(answer, std::make_pair(true, tapAvailable));
        EXPECT_EQ(joined, answer);
        EXPECT_TRUE(onMainThread);
        EXPECT_TRUE(probes.accessibilityTrusted(false));
        EXPECT_EQ(probes.activeEventTapAvailable(), tapAvailable);
    }
}

// The watchdog's reading never blocks the caller: while the bus's switch stays on it answers from the
// bus's change signal, a definite "off" reads as revoked, and the switch coming back reads as granted.
TEST_F(AtspiDesktopTest, TheTrustReadingFollowsTheBusesSwitch) {
    AtspiPermissionProbes probes(*m_accessibility, *m_status, [] { return true; });
    const auto read = [&probes] {
        std::optional<AccessibilityTrust> answer;
        probes.readAccessibilityTrust([&answer](AccessibilityTrust trust) { answer = trust; });
        QElapsedTimer waited;
        waited.start();
        while (!answer && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return answer;
    };
    const auto readsAs = [&read](AccessibilityTrust expected) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            if (read() == expected) {
                return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        }
        return false;
    };
    const auto setEnabled = [](bool enabled) {
        auto set = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                          QVariant::fromValue(QDBusVariant(enabled))});
        return QDBusConnection::sessionBus().call(set, QDBus::Block, 2000).type() ==
               QDBusMessage::ReplyMessage;
    };
    EXPECT_EQ(read(), AccessibilityTrust::granted);
    const auto restore = qScopeGuard([&setEnabled] { (void)setEnabled(true); });
    ASSERT_TRUE(setEnabled(false));
    EXPECT_TRUE(readsAs(AccessibilityTrust::revoked));
    EXPECT_FALSE(probes.accessibilityTrusted(false));
    std::optional<AccessibilityTrust> checked;
    probes.checkAccessibilityTrusted([&checked](AccessibilityTrust trust) { checked = trust; });
    EXPECT_TRUE(waitUntil([&checked] { return checked.has_value(); }, 5s));
    EXPECT_EQ(checked, AccessibilityTrust::revoked);
    ASSERT_TRUE(setEnabled(true));
    EXPECT_TRUE(readsAs(AccessibilityTrust::granted));
    EXPECT_TRUE(probes.accessibilityTrusted(false));
}

} // namespace
} // namespace quill::atspi
