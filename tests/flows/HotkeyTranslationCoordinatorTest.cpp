#include "flows/HotkeyTranslationCoordinator.h"

#include "WordFlowDoubles.h"
#include "core/defaults/DefaultsStore.h"
#include "flows/StatusBarPresenting.h"
#include "input/ClipboardContextMonitor.h"
#include "input/ContextEngine.h"
#include "input/SimWorld.h"
#include "platform/AXAttribute.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace std::chrono_literals;

namespace {

class CountingStatus final : public StatusBarPresenting {
public:
    void update(const QString&, const QString& tooltip) override {
        resets += 1;
        lastTooltip = tooltip;
    }
    int resets = 0;
    QString lastTooltip;
};

class HotkeyTranslationCoordinatorTest : public ::testing::Test {
public:
    void SetUp() override {
        coordinator->setStatusPresenter(status);
        HotkeyTranslationCoordinator::Callbacks callbacks;
        callbacks.onHistorySave = [this](const QString& original, const QString& translation,
                                         const std::optional<QString>& app, qint64 latency) {
            history.insert(original, translation, app, latency);
        };
        callbacks.onTranslationStart = [this] { events << QStringLiteral("start"); };
        callbacks.onTranslationResult = [this](const QString& original, const QString& english,
                                               const QString& chinese) {
            events << QStringLiteral("result %1 → %2 (%3)").arg(original, english, chinese);
        };
        callbacks.onTranslationClipboardFallback = [this](const QString& original, const QString& english,
                                                          const QString& chinese) {
            events << QStringLiteral("clipboard %1 → %2 (%3)").arg(original, english, chinese);
        };
        callbacks.onProofreadUnchanged = [this](const std::optional<QString>& chinese) {
            events << QStringLiteral("unchanged %1").arg(chinese.value_or(QStringLiteral("-")));
        };
        callbacks.onTranslationAbstain = [this](TranslationAbstainReason reason) {
            events << QStringLiteral("abstain %1").arg(rawValue(reason));
        };
        callbacks.onTranslationError = [this](const QString& message) {
            events << QStringLiteral("error %1").arg(message);
        };
        callbacks.onTranslationNoSelection = [this] { events << QStringLiteral("no selection"); };
        callbacks.onTranslationTooLong = [this] { events << QStringLiteral("too long"); };
        callbacks.onTranslationSensitiveInput = [this] { events << QStringLiteral("sensitive"); };
        coordinator->setCallbacks(callbacks);
        monitor.start();
    }

    void TearDown() override { w.clock.advance(5s); }

    /// The field shows `text` with `selected` selected in it.
    void selectIn(const QString& text, const QString& selected) {
        w.field().setText(text);
        w.field().select(text.indexOf(selected), selected.size());
    }
    /// Triggers and lets the run end (copy wait, model, paste check).
    void runOnce() {
        coordinator->trigger();
        w.clock.advance(2s);
    }
    void setSettings(const std::function<void(AppSettings&)>& edit) {
        EXPECT_TRUE(settings.update(edit).ok());
    }
    [[nodiscard]] int postedKeys() { return w.desktop.keyPoster().postedKeyPresses(); }
    [[nodiscard]] QString clipboard() { return pasteboard().string().value_or(QStringLiteral("<none>")); }
    sim::SimPasteboard& pasteboard() { return w.desktop.pasteboard(); }

    test::SimWorld w;
    ContextEngine contextEngine;
    ClipboardContextMonitor monitor{
        {contextEngine, w.logs.logger(), w.desktop.pasteboard(), w.clock, w.desktop},
        ClipboardContextMonitor::readerSnapshotProvider(w.reader)};
    DefaultsStore defaults;
    SettingsStore settings{defaults};
    test::ScriptedCommandTranslator translator{w.clock};
    QList<QString> electronRequests;
    ElectronAccessibility electron{w.desktop.accessibility(), [this](const RunningApplication& app) {
                                       electronRequests << app.bundleIdentifier;
                                       return false;
                                   }};
    std::shared_ptr<HotkeyTranslationCoordinator> coordinator = HotkeyTranslationCoordinator::create(
        {w.logs.logger(), settings, translator, contextEngine, monitor, w.desktop.pasteboard(),
         w.desktop.keyPoster(), w.reader, w.desktop, electron, w.clock});
    std::shared_ptr<CountingStatus> status = std::make_shared<CountingStatus>();
    test::RecordingHistory history;
    QStringList events;
};

TEST_F(HotkeyTranslationCoordinatorTest, PastesTheEnglishOverTheSelection) {
    pasteboard().userCopy(QStringLiteral("earlier copy"));
    selectIn(QStringLiteral("我想说 nihao 今天"), QStringLiteral("nihao"));
    translator.enqueue(test::okResult(QStringLiteral("Hello"), QStringLiteral("你好")));

    runOnce();

    EXPECT_EQ(events, (QStringList{QStringLiteral("start"), QStringLiteral("result nihao → Hello (你好)")}));
    EXPECT_EQ(w.field().text(), QStringLiteral("我想说 Hello 今天"));
    EXPECT_EQ(clipboard(), QStringLiteral("Hello")) << "the previous contents are not restored after a paste";
    ASSERT_EQ(translator.requests.size(), 1);
    const auto& request = translator.requests.first();
    EXPECT_EQ(request.text, QStringLiteral("nihao"));
    EXPECT_TRUE(request.includeChineseTranslation);
    EXPECT_TRUE(request.proofreadAfterTranslation);
    ASSERT_TRUE(request.context);
    EXPECT_EQ(request.context->route, ContextRoute::command);
    EXPECT_EQ(translator.confirmed.size(), 1);
    EXPECT_TRUE(translator.cancelled.isEmpty());
    ASSERT_EQ(history.rows.size(), 1);
    EXPECT_EQ(history.rows.first().original, QStringLiteral("nihao"));
    EXPECT_EQ(history.rows.first().translation, QStringLiteral("Hello"));
    EXPECT_EQ(history.rows.first().appBundleID, QStringLiteral("org.gnome.TextEditor"));
    EXPECT_GE(history.rows.first().latencyMs, 100) << "up to the paste, after the model's 100 ms";
    EXPECT_EQ(w.logs.contexts(QStringLiteral("[latency] first_output_dispatched"))
                  .first()
                  .value(QStringLiteral("delivery"))
                  .toString(),
              QStringLiteral("paste"));
    EXPECT_EQ(electronRequests, QStringList{QStringLiteral("org.gnome.TextEditor")});
    ASSERT_FALSE(contextEngine.items().isEmpty());
    EXPECT_EQ(contextEngine.items().last().text, QStringLiteral("Input: nihao\nOutput: Hello"));
    EXPECT_EQ(contextEngine.items().last().source, ContextSource::currentWindowHistory);
    EXPECT_EQ(status->lastTooltip, QStringLiteral("Quillorane"));

    w.clock.advance(1s);
    for (const auto& item : contextEngine.items()) {
        EXPECT_NE(item.source, ContextSource::clipboard)
            << "own copies and writes are never clipboard context";
    }
}

struct EarlyEnd {
    const char* name;
    std::function<void(HotkeyTranslationCoordinatorTest&)> arrange;
    QString event;
    QString logMessage;
    QString logReason;
    bool copyPosted;
    /// What the clipboard holds afterwards ("<none>": no text).
    QString clipboardAfter;
};

class HotkeyEarlyEndTest : public HotkeyTranslationCoordinatorTest,
                           public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(HotkeyEarlyEndTest, NothingIsSent) {
    const auto& param = GetParam();
    pasteboard().userCopy(QStringLiteral("user's copy"));
    param.arrange(*this);

    runOnce();

    EXPECT_EQ(translator.calls, 0);
    EXPECT_TRUE(history.rows.isEmpty());
    EXPECT_EQ(events.last(), param.event);
    EXPECT_EQ(postedKeys() > 0, param.copyPosted);
    const auto lines = w.logs.contexts(param.logMessage);
    ASSERT_EQ(lines.size(), 1) << param.logMessage.toStdString();
    if (!param.logReason.isEmpty()) {
        EXPECT_EQ(lines.first().value(QStringLiteral("reason")).toString(), param.logReason);
    }
    EXPECT_EQ(clipboard(), param.clipboardAfter);
}

const QString kUserCopy = QStringLiteral("user's copy");

INSTANTIATE_TEST_SUITE_P(
    Cases, HotkeyEarlyEndTest,
    ::testing::Values(
        EarlyEnd{"NothingSelected",
                 [](auto& t) { t.w.field().setText(QStringLiteral("no selection here")); },
                 QStringLiteral("no selection"),
                 QStringLiteral("no selection detected"),
                 {},
                 true,
                 kUserCopy},
        EarlyEnd{"OnlyWhitespaceSelected",
                 [](auto& t) { t.selectIn(QStringLiteral("a \n\t b"), QStringLiteral(" \n\t ")); },
                 QStringLiteral("no selection"),
                 QStringLiteral("no selection detected"),
                 {},
                 true,
                 QStringLiteral(" \n\t ")},
        EarlyEnd{"PasswordField",
                 [](auto& t) {
                     t.selectIn(QStringLiteral("hunter2"), QStringLiteral("hunter2"));
                     t.w.ax().element(t.w.ax().textField(t.w.editor.pid)).role = ax::kRoleSecureTextField;
                 },
                 QStringLiteral("sensitive"), QStringLiteral("translation skipped"),
                 QStringLiteral("sensitive_input"), false, kUserCopy},
        EarlyEnd{"PasswordManagerInFront",
                 [](auto& t) {
                     const auto app = t.w.desktop.launch(QStringLiteral("org.keepassxc.KeePassXC"),
                                                         QStringLiteral("KeePassXC"));
                     t.w.desktop.activate(app.pid);
                     t.selectIn(QStringLiteral("entry"), QStringLiteral("entry"));
                 },
                 QStringLiteral("sensitive"), QStringLiteral("translation skipped"),
                 QStringLiteral("sensitive_input"), false, kUserCopy},
        EarlyEnd{"SecretKeySelected",
                 [](auto& t) {
                     t.selectIn(QStringLiteral("key: sk-abcdefghijklmnopqrstuvwxyz0123"),
                                QStringLiteral("sk-abcdefghijklmnopqrstuvwxyz0123"));
                 },
                 QStringLiteral("sensitive"), QStringLiteral("translation skipped"),
                 QStringLiteral("sensitive_selection"), true, kUserCopy},
        EarlyEnd{"CredentialLookingTokenSelected",
                 [](auto& t) {
                     const QString token = QStringLiteral("Zq8#vR2!mK9$tL4@pW7&xN3*bH6^cJ1%");
                     t.selectIn(QStringLiteral("token ") + token, token);
                 },
                 QStringLiteral("sensitive"), QStringLiteral("translation skipped"),
                 QStringLiteral("sensitive_selection"), true, kUserCopy},
        EarlyEnd{"TooLong",
                 [](auto& t) {
                     const QString text = QString(1001, QLatin1Char('a'));
                     t.selectIn(text, text);
                 },
                 QStringLiteral("too long"),
                 QStringLiteral("selection too long"),
                 {},
                 true,
                 kUserCopy}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotkeyTranslationCoordinatorTest, LengthLimitCountsCharactersOfTheUntrimmedSelection) {
    // 999 family emoji (one character each, many UTF-16 units) and a space: exactly 1000 characters.
    const QString family = QStringLiteral("👨‍👩‍👧");
    QString text;
    for (int i = 0; i < 999; ++i) {
        text += family;
    }
    text += QLatin1Char(' ');
    selectIn(text, text);
    translator.enqueue(test::okResult(QStringLiteral("Family"), QStringLiteral("家庭")));
    runOnce();
    EXPECT_EQ(translator.calls, 1) << "1000 characters are translated";
    EXPECT_EQ(w.logs.contexts(QStringLiteral("translating")).first().value(QStringLiteral("chars")).toInt(),
              1000);

    events.clear();
    setSettings([](AppSettings& s) { s.inputLengthLimit = 999; });
    selectIn(text, text);
    runOnce();
    EXPECT_EQ(events.last(), QStringLiteral("too long"));
    EXPECT_EQ(w.logs.contexts(QStringLiteral("selection too long")).first(),
              (QJsonObject{{QStringLiteral("chars"), 1000}, {QStringLiteral("limit"), 999}}));
}

TEST_F(HotkeyTranslationCoordinatorTest, RefusedSelectionLeavesNoSecretOnTheClipboard) {
    const QString secret = QStringLiteral("ghp_abcdefghijklmnopqrstuvwxyz0123456789");
    struct Prior {
        const char* name;
        std::function<void(sim::SimPasteboard&)> arrange;
        QString expected;
    };
    const QList<Prior> priors{
        {"plain text", [](auto& p) { p.userCopy(QStringLiteral("my notes")); }, QStringLiteral("my notes")},
        {"an image", [](auto& p) { p.userCopyImage(); }, QStringLiteral("<none>")},
        {"a concealed password", [](auto& p) { p.userCopy(QStringLiteral("pa55word"), true); },
         QStringLiteral("<none>")},
    };
    for (const auto& prior : priors) {
        SCOPED_TRACE(prior.name);
        prior.arrange(pasteboard());
        selectIn(QStringLiteral("token ") + secret, secret);
        runOnce();
        EXPECT_EQ(events.last(), QStringLiteral("sensitive"));
        EXPECT_EQ(clipboard(), prior.expected);
        EXPECT_FALSE(pasteboard().isConcealed());
    }
    w.clock.advance(2s);
    EXPECT_TRUE(contextEngine.items().isEmpty()) << "neither the secret nor the restore is clipboard context";
}

TEST_F(HotkeyTranslationCoordinatorTest, ConcealedCopyIsNeverSent) {
    // An application that marks what it copies as a password (here it answers the copy by itself).
    pasteboard().userCopy(kUserCopy);
    w.field().setText(QStringLiteral("••••••"));
    coordinator->trigger();
    w.clock.advance(20ms);
    pasteboard().userCopy(QStringLiteral("open sesame"), true);
    w.clock.advance(2s);
    EXPECT_EQ(translator.calls, 0);
    EXPECT_EQ(events.last(), QStringLiteral("sensitive"));
    EXPECT_EQ(clipboard(), kUserCopy);
}

TEST_F(HotkeyTranslationCoordinatorTest, RefusedSelectionPutsBackEveryFormatButTheEnglishStays) {
    const ClipboardSnapshot rich{{{sim::SimPasteboard::kTextFormat, QByteArrayLiteral("my notes")},
                                  {QStringLiteral("text/html"), QByteArrayLiteral("<b>my</b> notes")},
                                  {QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\1")}}};
    const ClipboardSnapshot english{{{sim::SimPasteboard::kTextFormat, QByteArrayLiteral("Hello")}}};
    struct Case {
        const char* name;
        std::function<void(HotkeyTranslationCoordinatorTest&)> arrange;
        QString event;
        ClipboardSnapshot after;
    };
    const QList<Case> cases{
        {"secret selected",
         [](auto& t) {
             t.selectIn(QStringLiteral("key: sk-abcdefghijklmnopqrstuvwxyz0123"),
                        QStringLiteral("sk-abcdefghijklmnopqrstuvwxyz0123"));
         },
         QStringLiteral("sensitive"), rich},
        {"too long",
         [](auto& t) {
             const QString text = QString(1001, QLatin1Char('a'));
             t.selectIn(text, text);
         },
         QStringLiteral("too long"), rich},
        {"pasted",
         [](auto& t) {
             t.selectIn(QStringLiteral("nihao"), QStringLiteral("nihao"));
             t.translator.enqueue(test::okResult(QStringLiteral("Hello"), QStringLiteral("你好")));
         },
         QStringLiteral("result nihao → Hello (你好)"), english},
        {"left on the clipboard",
         [](auto& t) {
             t.selectIn(QStringLiteral("nihao"), QStringLiteral("nihao"));
             t.w.ax().setFocusedElement(t.w.editor.pid, std::nullopt);
             t.translator.enqueue(test::okResult(QStringLiteral("Hello"), QStringLiteral("你好")));
         },
         QStringLiteral("clipboard nihao → Hello (你好)"), english},
    };
    // Counted in the log: the store would fold a second copy of the same text into the first.
    const auto recordedCopies = [this] {
        return w.logs.contexts(QStringLiteral("clipboard context recorded")).size() +
               w.logs.contexts(QStringLiteral("clipboard context filtered")).size();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard().userCopy(rich);
        w.clock.advance(1s); // the monitor takes the user's copy in
        const auto recorded = recordedCopies();
        c.arrange(*this);
        runOnce();
        EXPECT_EQ(events.last(), c.event);
        EXPECT_EQ(pasteboard().save(), c.after);
        w.clock.advance(2s);
        EXPECT_EQ(recordedCopies(), recorded) << "putting the user's copy back is not a new copy";
    }
}

TEST_F(HotkeyTranslationCoordinatorTest, ClipboardOnlyWhenTheFieldCannotBeProvenTheSame) {
    struct Case {
        const char* name;
        std::function<void(HotkeyTranslationCoordinatorTest&)> beforeTrigger;
        std::function<void(HotkeyTranslationCoordinatorTest&)> duringModel;
        QString armedReason; ///< empty: armed only at delivery
    };
    const QList<Case> cases{
        {"caret moved while the model works", {}, [](auto& t) { t.w.field().select(2, 0); }, {}},
        {"field unreadable",
         [](auto& t) { t.w.ax().setFocusedElement(t.w.editor.pid, std::nullopt); },
         {},
         QStringLiteral("target_unavailable")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.logs.clear();
        events.clear();
        selectIn(QStringLiteral("ni hao world"), QStringLiteral("ni hao"));
        const QString before = w.field().text();
        if (c.beforeTrigger) {
            c.beforeTrigger(*this);
        }
        translator.enqueue(test::okResult(QStringLiteral("Hello"), QStringLiteral("你好")), 300ms);
        coordinator->trigger();
        w.clock.advance(200ms);
        if (c.duringModel) {
            c.duringModel(*this);
        }
        w.clock.advance(2s);
        EXPECT_EQ(events.last(), QStringLiteral("clipboard ni hao → Hello (你好)"));
        EXPECT_EQ(w.field().text(), before) << "nothing pasted";
        EXPECT_EQ(clipboard(), QStringLiteral("Hello"));
        EXPECT_EQ(w.logs.contexts(QStringLiteral("[latency] first_output_dispatched"))
                      .last()
                      .value(QStringLiteral("delivery"))
                      .toString(),
                  QStringLiteral("clipboard_toast"));
        if (!c.armedReason.isEmpty()) {
            EXPECT_EQ(w.logs.contexts(QStringLiteral("translation write-back fallback armed"))
                          .first()
                          .value(QStringLiteral("reason"))
                          .toString(),
                      c.armedReason);
        }
        w.ax().setFocusedElement(w.editor.pid, w.ax().textField(w.editor.pid));
    }
    EXPECT_EQ(translator.confirmed.size(), 2);
    EXPECT_EQ(history.rows.size(), 2);
}

// In a terminal, Ctrl+C interrupts the running program and Ctrl+V is typed to it: no key is posted, the
// selection is the terminal's own (the primary selection) and the English is left on the clipboard.
TEST_F(HotkeyTranslationCoordinatorTest, InATerminalNoKeyIsPostedAndTheEnglishStaysOnTheClipboard) {
    for (const QString& terminal : {QStringLiteral("XTerm"), QStringLiteral("org.gnome.Terminal")}) {
        SCOPED_TRACE(terminal.toStdString());
        w.logs.clear();
        events.clear();
        translator.requests.clear();
        const auto application = w.desktop.launch(terminal, QStringLiteral("Terminal"));
        w.desktop.activate(application.pid);
        pasteboard().userCopy(QStringLiteral("earlier copy"));
        const int keysBefore = postedKeys();

        pasteboard().userSelect(QString());
        runOnce();
        EXPECT_EQ(events.last(), QStringLiteral("no selection"));
        EXPECT_EQ(clipboard(), QStringLiteral("earlier copy"));

        pasteboard().userSelect(QStringLiteral("ni hao\n"));
        translator.enqueue(test::okResult(QStringLiteral("Hello"), QStringLiteral("你好")));
        runOnce();
        EXPECT_EQ(events.last(), QStringLiteral("clipboard ni hao\n → Hello (你好)"));
        EXPECT_EQ(clipboard(), QStringLiteral("Hello"));
        ASSERT_EQ(translator.requests.size(), 1);
        EXPECT_EQ(translator.requests.first().text, QStringLiteral("ni hao\n"));
        EXPECT_EQ(postedKeys(), keysBefore) << "no copy or paste shortcut";
        w.desktop.activate(w.editor.pid);
    }
}

struct Outcome {
    const char* name;
    TranslationResult result;
    bool proofread;
    QStringList events;
    QString history;
    int confirmed;
    int cancelled;
};

class HotkeyOutcomeTest : public HotkeyTranslationCoordinatorTest,
                          public ::testing::WithParamInterface<Outcome> {};

TEST_P(HotkeyOutcomeTest, ReportsAndRecords) {
    const auto& param = GetParam();
    setSettings([&](AppSettings& s) { s.proofreadAfterTranslation = param.proofread; });
    selectIn(QStringLiteral("  It is fine. "), QStringLiteral("  It is fine. "));
    translator.enqueue(param.result);
    runOnce();

    EXPECT_EQ(events.mid(1), param.events);
    ASSERT_EQ(history.rows.size(), 1);
    EXPECT_EQ(history.rows.first().original, QStringLiteral("  It is fine. ")) << "untrimmed";
    EXPECT_EQ(history.rows.first().translation, param.history);
    EXPECT_EQ(translator.confirmed.size(), param.confirmed);
    EXPECT_EQ(translator.cancelled.size(), param.cancelled);
    EXPECT_EQ(w.field().text(), QStringLiteral("  It is fine. ")) << "nothing pasted";
    EXPECT_EQ(clipboard(), QStringLiteral("  It is fine. ")) << "the copy stays on the clipboard";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HotkeyOutcomeTest,
    ::testing::Values(Outcome{"Failure",
                              test::failedResult(QStringLiteral("翻译失败 (E10)")),
                              true,
                              {QStringLiteral("error 翻译失败 (E10)")},
                              QStringLiteral("(错误) 翻译失败 (E10)"),
                              0,
                              0},
                      Outcome{"Abstain",
                              TranslationOutcome::abstain(TranslationAbstainReason::ambiguousPinyin),
                              true,
                              {QStringLiteral("abstain ambiguous_pinyin")},
                              QStringLiteral("(未翻译)"),
                              0,
                              0},
                      Outcome{"UnchangedWithProofreading",
                              TranslationOutcome::unchanged(),
                              true,
                              {QStringLiteral("unchanged -")},
                              QStringLiteral("(无需修改)"),
                              0,
                              0},
                      Outcome{"UnchangedWithoutProofreading",
                              TranslationOutcome::unchanged(),
                              false,
                              {},
                              QStringLiteral("(无需修改)"),
                              0,
                              0},
                      Outcome{"MissingChinese",
                              test::okResult(QStringLiteral("Fine")),
                              true,
                              {QStringLiteral("error 翻译失败 (E20)")},
                              QStringLiteral("(错误) 翻译失败 (E20)"),
                              0,
                              1},
                      Outcome{"SameAsTheTrimmedSelection",
                              test::okResult(QStringLiteral("It is fine."), QStringLiteral("没问题。")),
                              true,
                              {QStringLiteral("unchanged 没问题。")},
                              QStringLiteral("(无需修改)"),
                              1,
                              0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotkeyTranslationCoordinatorTest, ClipboardWriteFailureReplacesNothing) {
    selectIn(QStringLiteral("nihao"), QStringLiteral("nihao"));
    translator.enqueue(test::okResult(QStringLiteral("Hello"), QStringLiteral("你好")), 300ms);
    coordinator->trigger();
    w.clock.advance(100ms);
    pasteboard().setWritesFail(true);
    w.clock.advance(2s);
    EXPECT_EQ(events.last(), QStringLiteral("error 无法写入剪贴板，未替换"));
    EXPECT_EQ(w.field().text(), QStringLiteral("nihao"));
    EXPECT_EQ(translator.cancelled.size(), 1);
    EXPECT_EQ(history.rows.first().translation, QStringLiteral("(错误) 无法写入剪贴板，未替换"));
}

TEST_F(HotkeyTranslationCoordinatorTest, PasteThatDoesNotShowIsStillReportedButNotSettled) {
    selectIn(QStringLiteral("nihao"), QStringLiteral("nihao"));
    translator.enqueue(test::okResult(QStringLiteral("Hello"), QStringLiteral("你好")));
    coordinator->trigger();
    w.clock.advance(50ms);
    // The application takes the paste, but redraws long after the check.
    w.field().setEchoDelay(w.clock, 1s);
    w.clock.advance(2s);
    EXPECT_EQ(events.last(), QStringLiteral("result nihao → Hello (你好)"));
    EXPECT_TRUE(translator.confirmed.isEmpty());
    EXPECT_EQ(translator.cancelled.size(), 1);
    EXPECT_EQ(history.rows.first().translation, QStringLiteral("Hello"));
}

TEST_F(HotkeyTranslationCoordinatorTest, NewTriggerEndsTheWaitingRunSilently) {
    // The first copy finds nothing selected and keeps waiting.
    w.field().setText(QStringLiteral("nihao"));
    coordinator->trigger();
    w.clock.advance(100ms);
    selectIn(QStringLiteral("nihao"), QStringLiteral("nihao"));
    translator.enqueue(test::okResult(QStringLiteral("Hello"), QStringLiteral("你好")));
    runOnce();

    EXPECT_EQ(events, (QStringList{QStringLiteral("start"), QStringLiteral("start"),
                                   QStringLiteral("result nihao → Hello (你好)")}));
    EXPECT_EQ(translator.calls, 1);
    EXPECT_EQ(history.rows.size(), 1);
    EXPECT_TRUE(w.logs.entries(QStringLiteral("no selection detected")).isEmpty());
}

TEST_F(HotkeyTranslationCoordinatorTest, CancelDuringTheModelCallCancelsTheDelivery) {
    selectIn(QStringLiteral("nihao"), QStringLiteral("nihao"));
    translator.enqueue(test::okResult(QStringLiteral("Hello"), QStringLiteral("你好")), 300ms, true);
    coordinator->trigger();
    w.clock.advance(100ms);
    const int resetsBefore = status->resets;
    coordinator->cancel();
    EXPECT_EQ(status->resets, resetsBefore + 1);
    w.clock.advance(2s);

    EXPECT_EQ(events, QStringList{QStringLiteral("start")});
    EXPECT_EQ(translator.cancelled.size(), 1);
    EXPECT_TRUE(history.rows.isEmpty());
    EXPECT_EQ(w.field().text(), QStringLiteral("nihao"));
    EXPECT_EQ(status->resets, resetsBefore + 1) << "a cancelled run never touches the status item";
}

} // namespace
