#include "input/ClipboardContextMonitor.h"

#include "SimWorld.h"
#include "input/ContextEngine.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace std::chrono_literals;

namespace {

const QString kRecorded = QStringLiteral("clipboard context recorded");
const QString kFiltered = QStringLiteral("clipboard context filtered");
const QString kSkippedWrite = QStringLiteral("clipboard context skipped internal write");
const QString kSkippedCopy = QStringLiteral("clipboard context skipped internal copy");

class ClipboardContextMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        w.field().setText(QStringLiteral("draft"));
        monitor.start();
    }

    sim::SimPasteboard& pasteboard() { return w.desktop.pasteboard(); }
    void tick() { w.clock.advance(ClipboardContextMonitor::kPollInterval); }
    QStringList storedTexts() const {
        QStringList out;
        for (const auto& item : engine.items()) {
            out << item.text;
        }
        return out;
    }

    test::SimWorld w;
    ContextEngine engine;
    ClipboardContextMonitor monitor{{engine, w.logs.logger(), w.desktop.pasteboard(), w.clock, w.desktop},
                                    ClipboardContextMonitor::readerSnapshotProvider(w.reader)};
};

TEST_F(ClipboardContextMonitorTest, RecordsTextTheUserCopies) {
    tick();
    EXPECT_EQ(w.logs.lineCount(), 0) << "no change, no work";

    pasteboard().userCopyImage();
    tick();
    EXPECT_EQ(w.logs.lineCount(), 0) << "no plain text: consumed silently";

    pasteboard().userCopy(QStringLiteral("  Meeting at   noon "));
    tick();
    ASSERT_EQ(engine.items().size(), 1);
    EXPECT_EQ(engine.items().first().text, QStringLiteral("Meeting at noon"));
    EXPECT_EQ(engine.items().first().source, ContextSource::clipboard);
    EXPECT_EQ(engine.items().first().scope.bundleID, QStringLiteral("org.gnome.TextEditor"));
    EXPECT_EQ(engine.items().first().scope.windowTitle, QStringLiteral("Text Editor"));
    EXPECT_EQ(w.logs.contexts(kRecorded), (QList<QJsonObject>{{{QStringLiteral("chars"), 20}}}));
    EXPECT_EQ(w.logs.entries(kRecorded).first().value(QStringLiteral("level")).toString(),
              QStringLiteral("DEBUG"));
}

TEST_F(ClipboardContextMonitorTest, RefusedCopies) {
    const struct {
        const char* text;
        bool concealed;
        QJsonObject context;
    } cases[] = {
        {"Bearer abcdefghijklmnopqrstu", false, {{QStringLiteral("chars"), 28}}},
        {"aA1!aA1!aA1!aA1!", false, {{QStringLiteral("chars"), 16}}},
        {"   ", false, {{QStringLiteral("chars"), 3}}},
        // Marked as a password by its owner: never recorded, whatever it looks like.
        {"hunter2 is my dog", true, {{QStringLiteral("reason"), QStringLiteral("concealed_content")}}},
    };
    for (const auto& c : cases) {
        w.logs.clear();
        pasteboard().userCopy(QString::fromUtf8(c.text), c.concealed);
        tick();
        EXPECT_EQ(w.logs.contexts(kFiltered), QList<QJsonObject>{c.context}) << c.text;
    }
    EXPECT_TRUE(engine.items().isEmpty());
}

TEST_F(ClipboardContextMonitorTest, SensitiveFocus) {
    const auto keepass =
        w.desktop.launch(QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"));
    // Copied in the password manager.
    w.desktop.activate(keepass.pid);
    pasteboard().userCopy(QStringLiteral("entry notes"));
    tick();
    // Copied in the editor, then straight to the password manager: the deactivation check reads the
    // focus after the switch.
    w.desktop.activate(w.editor.pid);
    tick();
    pasteboard().userCopy(QStringLiteral("editor text"));
    w.desktop.activate(keepass.pid);
    const QJsonObject sensitive{{QStringLiteral("reason"), QStringLiteral("sensitive_focus")}};
    EXPECT_EQ(w.logs.contexts(kFiltered), (QList<QJsonObject>{sensitive, sensitive}));
    EXPECT_TRUE(engine.items().isEmpty());
}

TEST_F(ClipboardContextMonitorTest, CopyAttributedToTheApplicationLeft) {
    const auto browser = w.desktop.launch(QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"));
    pasteboard().userCopy(QStringLiteral("copied in the editor"));
    w.desktop.activate(browser.pid);
    ASSERT_EQ(engine.items().size(), 1);
    ContextScope expected;
    expected.bundleID = QStringLiteral("org.gnome.TextEditor");
    expected.appName = QStringLiteral("Text Editor");
    EXPECT_EQ(engine.items().first().scope, expected);
    tick();
    EXPECT_EQ(w.logs.contexts(kRecorded).size(), 1) << "the timer finds the change handled";
}

TEST_F(ClipboardContextMonitorTest, OwnWritesAreSkipped) {
    // A window of the application writes through the static form: skipped once.
    EXPECT_TRUE(ClipboardContextMonitor::writeInternal(QStringLiteral("history row"), pasteboard()));
    tick();
    EXPECT_EQ(w.logs.entries(kSkippedWrite).size(), 1);

    // A flow delivers through the monitor: nothing reacts, and no marker lingers.
    EXPECT_TRUE(monitor.writeInternal(QStringLiteral("delivered")));
    tick();
    EXPECT_EQ(w.logs.entries(kSkippedWrite).size(), 1);
    EXPECT_FALSE(ClipboardContextMonitor::consumeInternalMarker(pasteboard()));

    // A flow puts the user's earlier contents back: nothing reacts either, and the copy window closes.
    monitor.beginInternalCopy(pasteboard().changeCount(), 500ms);
    EXPECT_TRUE(monitor.restoreInternal(
        ClipboardSnapshot{{{sim::SimPasteboard::kTextFormat, QByteArrayLiteral("earlier copy")}}}));
    EXPECT_FALSE(monitor.isInternalCopyOpen());
    tick();
    EXPECT_EQ(w.logs.entries(kSkippedWrite).size(), 1);
    EXPECT_TRUE(storedTexts().isEmpty());

    // Someone writes after our own write: the marker no longer matches and the text is recorded.
    EXPECT_TRUE(ClipboardContextMonitor::writeInternal(QStringLiteral("ours"), pasteboard()));
    pasteboard().userCopy(QStringLiteral("theirs"));
    tick();
    EXPECT_EQ(storedTexts(), QStringList{QStringLiteral("theirs")});

    // A failed write reports false but is still marked.
    pasteboard().setWritesFail(true);
    EXPECT_FALSE(ClipboardContextMonitor::writeInternal(QStringLiteral("x"), pasteboard()));
    EXPECT_TRUE(ClipboardContextMonitor::consumeInternalMarker(pasteboard()));
}

TEST_F(ClipboardContextMonitorTest, InternalCopyWindow) {
    monitor.beginInternalCopy(pasteboard().changeCount(), 500ms);
    pasteboard().userCopy(QStringLiteral("selection copied by the hot key"));
    tick();
    EXPECT_EQ(w.logs.entries(kSkippedCopy).size(), 1);
    EXPECT_TRUE(monitor.isInternalCopyOpen());

    w.clock.advance(100ms); // 0.6 s after the window opened, no cancel in between
    pasteboard().userCopy(QStringLiteral("a later copy"));
    tick();
    EXPECT_EQ(storedTexts(), QStringList{QStringLiteral("a later copy")});
    EXPECT_FALSE(monitor.isInternalCopyOpen());

    // A cancel keeps skipping for its grace period.
    monitor.beginInternalCopy(pasteboard().changeCount(), 500ms);
    monitor.cancelInternalCopy(2s);
    w.clock.advance(1s);
    pasteboard().userCopy(QStringLiteral("late own copy"));
    tick();
    EXPECT_EQ(w.logs.entries(kSkippedCopy).size(), 2);
}

TEST_F(ClipboardContextMonitorTest, NothingCopiedWhileStoppedIsRecorded) {
    monitor.stop();
    EXPECT_FALSE(monitor.isStarted());
    pasteboard().userCopy(QStringLiteral("while stopped"));
    tick();
    monitor.start();
    tick();
    EXPECT_TRUE(engine.items().isEmpty());
    pasteboard().userCopy(QStringLiteral("after the start"));
    tick();
    EXPECT_EQ(storedTexts(), QStringList{QStringLiteral("after the start")});
}

/// The simulated pasteboard, telling of its changes when the test says so.
class TellingPasteboard final : public Pasteboard {
public:
    explicit TellingPasteboard(Pasteboard& inner)
        : m_inner(inner) {}
    [[nodiscard]] QString name() const override { return m_inner.name(); }
    [[nodiscard]] qint64 changeCount() const override { return m_inner.changeCount(); }
    [[nodiscard]] std::unique_ptr<Observation> observeChanges(std::function<void()> changed) override {
        struct Told final : Observation {
            explicit Told(std::function<void()>& slot)
                : slot(slot) {}
            ~Told() override { slot = {}; }
            Told(const Told&) = delete;
            Told& operator=(const Told&) = delete;
            std::function<void()>& slot;
        };
        m_changed = std::move(changed);
        return std::make_unique<Told>(m_changed);
    }
    qint64 clearContents() override { return m_inner.clearContents(); }
    [[nodiscard]] bool setString(const QString& text) override { return m_inner.setString(text); }
    [[nodiscard]] std::optional<QString> string() const override { return m_inner.string(); }
    [[nodiscard]] bool isConcealed() const override { return m_inner.isConcealed(); }
    [[nodiscard]] ClipboardSnapshot save() const override { return m_inner.save(); }
    [[nodiscard]] bool restore(const ClipboardSnapshot& snapshot) override {
        return m_inner.restore(snapshot);
    }

    void tell() {
        if (m_changed) {
            m_changed();
        }
    }
    [[nodiscard]] bool observed() const { return static_cast<bool>(m_changed); }

private:
    Pasteboard& m_inner;
    std::function<void()> m_changed;
};

// A pasteboard that tells of its changes is looked at on its notice, on the next turn, and never polled.
TEST(ClipboardContextMonitorNoticeTest, APasteboardThatTellsIsNotPolled) {
    test::SimWorld w;
    w.field().setText(QStringLiteral("draft"));
    ContextEngine engine;
    TellingPasteboard pasteboard(w.desktop.pasteboard());
    ClipboardContextMonitor monitor({engine, w.logs.logger(), pasteboard, w.clock, w.desktop},
                                    ClipboardContextMonitor::readerSnapshotProvider(w.reader));
    monitor.start();
    ASSERT_TRUE(pasteboard.observed());

    w.desktop.pasteboard().userCopy(QStringLiteral("unannounced"));
    w.clock.advance(10s);
    EXPECT_TRUE(engine.items().isEmpty());

    w.desktop.pasteboard().userCopy(QStringLiteral("announced"));
    pasteboard.tell();
    EXPECT_TRUE(engine.items().isEmpty()); // the writer finishes its turn first
    w.clock.advance(0s);
    ASSERT_EQ(engine.items().size(), 1);
    EXPECT_EQ(engine.items().first().text, QStringLiteral("announced"));

    monitor.stop();
    EXPECT_FALSE(pasteboard.observed());
}

} // namespace
