/*
 * Checks how a pinyin word followed by two spaces is turned into English in place: first the
 * helpers that measure the word, clean the reply and remember undone words, then the whole
 * controller on a simulated desktop. A typical controller test queues an answer, puts the word and
 * its spaces into the field, feeds the letters to the controller, fires the gesture and advances
 * the simulated clock so that the answer, the key presses and the toasts can happen. What came of
 * it is read from the field, the log, the toasts, the history and the translator's records. Tests
 * that loop over cases share one fixture between rounds, so they clear the records, restore the
 * focus or build a new controller where a later round depends on it.
 */
#include "flows/RealtimeController.h"

#include "WordFlowDoubles.h"
#include "core/defaults/DefaultsStore.h"
#include "flows/RealtimeFieldWord.h"
#include "flows/RealtimeTranslationCleaning.h"
#include "flows/RealtimeUndoBlacklist.h"
#include "input/ContextEngine.h"
#include "input/EventTapService.h"
#include "input/KeystrokeBuffer.h"
#include "input/SimWorld.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinDetector.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"
#include "settings/SettingsStore.h"
#include "support/Elements.h"
#include "support/UnreadFocus.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace std::chrono_literals;

namespace {

// How much of the buffered word the field shows: the replacement never deletes more.

TEST(RealtimeFieldWordTest, CountsTheEndOfTheWordTheFieldShowsBeforeItsSpaces) {
    struct Case {
        const char* name;
        QString beforeCaret;
        QString word;
        qsizetype shown;
    };
    // The match runs backwards from the spaces. With "zznihao" buffered and "keep nihao  " shown,
    // the common end is "nihao" and a space stands before it, so 5 is returned. With "qqnihao"
    // buffered and "keep xnihao  " shown, the same five letters follow an x, so the field holds a
    // different word and the result is 0. A letter in front does no harm when the whole buffered
    // word matched, as in "xnihao  ".
    const QList<Case> cases{
        {"the word and its spaces", QStringLiteral("keep nihao  "), QStringLiteral("nihao"), 5},
        {"spaces not shown yet", QStringLiteral("nihao "), QStringLiteral("nihao"), 5},
        {"keys that never reached the field", QStringLiteral("keep nihao  "), QStringLiteral("zznihao"), 5},
        {"capitalised by autocorrect", QStringLiteral("Wo  "), QStringLiteral("wo"), 2},
        {"no-break space", QString(QStringLiteral("nihao")) + QChar(0x00A0) + u' ', QStringLiteral("nihao"),
         5},
        {"more spaces than the gesture's", QStringLiteral("nihao    "), QStringLiteral("nihao"), 0},
        {"an emptied field", QStringLiteral("  "), QStringLiteral("nihao"), 0},
        {"another word ending alike", QStringLiteral("hello  "), QStringLiteral("nihao"), 0},
        {"the end of a longer word", QStringLiteral("keep xnihao  "), QStringLiteral("qqnihao"), 0},
        {"the word after other letters", QStringLiteral("xnihao  "), QStringLiteral("nihao"), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 2 is the number of gesture spaces. Fewer may be visible, since one space still gives
        // 5, but four are too many and give 0, because the caret is then not where the gesture
        // left it.
        EXPECT_EQ(RealtimeFieldWord::shownLength(c.beforeCaret, c.word, 2), c.shown);
    }
}

// The English as it will be typed.

TEST(RealtimeTranslationCleaningTest, KeepsTheFirstLineWithoutQuotesAndNotes) {
    struct Case {
        QString reply;
        QString expected;
    };
    // The second argument of cleanTranslation is what comes back when cleaning leaves nothing: a
    // lone quote and an empty reply both give "nihao". A reply of two line breaks is different and
    // is returned as it came. Nested quotes come off layer by layer, so "'Hi'" inside double
    // quotes ends as Hi, and blank lines are passed over before the first line is chosen.
    const QList<Case> cases{
        {QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QStringLiteral("\"Hello\""), QStringLiteral("Hello")},
        {QStringLiteral("'Hi'"), QStringLiteral("Hi")},
        {QStringLiteral("\"'Hi'\""), QStringLiteral("Hi")},
        {QStringLiteral("Hello (你好)"), QStringLiteral("Hello")},
        {QStringLiteral("\n \t\nGood morning\nsecond line"), QStringLiteral("Good morning")},
        {QStringLiteral("  Hello there \t"), QStringLiteral("Hello there")},
        {QStringLiteral("(nihao)"), QStringLiteral("nihao")},
        {QStringLiteral("\""), QStringLiteral("nihao")},
        {QStringLiteral("\n\n"), QStringLiteral("\n\n")},
        {QStringLiteral(""), QStringLiteral("nihao")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RealtimeTranslationCleaning::cleanTranslation(c.reply, QStringLiteral("nihao")), c.expected)
            << c.reply.toStdString();
    }
}

// The undo blacklist.

TEST(RealtimeUndoBlacklistTest, KeysLifetimeAndCapacity) {
    // The word is lowercased while the application id is kept as given. A missing id and an empty
    // one both become "_", so words undone without a known application share one set of entries.
    EXPECT_EQ(RealtimeUndoBlacklist::key(QStringLiteral("NiHao"), QStringLiteral("org.Example.Editor")),
              QStringLiteral("org.Example.Editor:nihao"));
    EXPECT_EQ(RealtimeUndoBlacklist::key(QStringLiteral("nihao"), std::nullopt), QStringLiteral("_:nihao"));
    EXPECT_EQ(RealtimeUndoBlacklist::key(QStringLiteral("nihao"), QString()), QStringLiteral("_:nihao"));

    RealtimeUndoBlacklist list;
    const Nanoseconds t0 = 100s;
    list.record(QStringLiteral("NIHAO"), QStringLiteral("app.A"), t0);
    EXPECT_TRUE(list.contains(QStringLiteral("nihao"), QStringLiteral("app.A"), t0));
    EXPECT_FALSE(list.contains(QStringLiteral("nihao"), QStringLiteral("app.a"), t0))
        << "the id keeps its case";
    EXPECT_FALSE(list.contains(QStringLiteral("nihao"), QStringLiteral("app.B"), t0));
    // The lifetime is inclusive: a lookup at exactly t0 + kLifetime still finds the word, and one
    // nanosecond later it does not. That late lookup also removes the expired entry, which is why
    // the list is empty straight after it, with no separate call to purge it.
    EXPECT_TRUE(list.contains(QStringLiteral("nihao"), QStringLiteral("app.A"),
                              t0 + RealtimeUndoBlacklist::kLifetime))
        << "exactly a day old stays";
    EXPECT_FALSE(list.contains(QStringLiteral("nihao"), QStringLiteral("app.A"),
                               t0 + RealtimeUndoBlacklist::kLifetime + 1ns));
    EXPECT_TRUE(list.entries().isEmpty());

    // The loop includes kCapacity itself, so it records one word too many: with room for 200, w0
    // to w200 are 201 words, w0 is dropped and w1 becomes the first. The times are a second apart
    // and span far less than the lifetime, so only the capacity can be what removes w0.
    for (int i = 0; i <= RealtimeUndoBlacklist::kCapacity; ++i) {
        list.record(QStringLiteral("w%1").arg(i), std::nullopt, t0 + std::chrono::seconds(i));
    }
    EXPECT_EQ(list.entries().size(), RealtimeUndoBlacklist::kCapacity);
    EXPECT_EQ(test::firstOf(list.entries()).key, QStringLiteral("_:w1")) << "the 201st drops the oldest";
}

// The controller on the simulated desktop.

const PinyinDetector& sharedDetector() {
    // Built on the first call and kept until the process ends, so each controller made here can be
    // given a reference to the same detector.
    static const PinyinDetector detector;
    return detector;
}

// Holds the simulated desktop, the services and a controller joined to them. Members are built in
// the order they are declared and destroyed in reverse, and later ones take references to earlier
// ones: the engine needs the tap, the toasts need toastsShown, and the controller needs nearly all
// of them. Keep a new service above the members that use it, and the controller last.
class RealtimeControllerTest : public ::testing::Test {
public:
    // Debug logging is off before each test starts, so the tests that expect a line count of zero
    // are counting what is logged without it.
    void SetUp() override { w.logs.logger().setDebugEnabled(false); }
    // The order matters: the controller goes first, then the engine's work is cancelled, and the
    // last ten seconds let callbacks still waiting on the clock run while the fixture's services
    // exist. Members are destroyed only after this returns.
    void TearDown() override {
        controller.reset();
        engine->cancel();
        w.clock.advance(10s);
    }

    void setSettings(const std::function<void(AppSettings&)>& edit) {
        EXPECT_TRUE(settings.update(edit).ok());
    }

    /// The user has typed `word` after `before` and the two gesture spaces reached the field.
    void typeWord(const QString& word, const QString& before = QString()) {
        // The field is set in one go and the letters are handed straight to the controller, past
        // the event tap. So typing here neither posts keys nor advances the physical activity
        // sequence; a test that needs such activity has to advance it itself. The two spaces exist
        // only in the field and in the count passed by gesture(), as the controller is sent
        // letters alone.
        w.field().setText(before + word + QStringLiteral("  "));
        for (const QChar c : word) {
            controller->handleLetter(QString(c));
        }
    }
    // True means the gesture was taken, not that the word was converted: a blacklisted or
    // undecodable word also gives true. False means that it was refused, for example while a
    // request is pending.
    bool gesture() { return controller->triggerCurrentWord(2, w.clock.now()); }
    /// Types `word`, fires the gesture and lets the conversion run to its end.
    void convert(const QString& word, const QString& english, const QString& before = QString(),
                 Nanoseconds modelDelay = 100ms) {
        // The answer has to be queued before the gesture, which is what asks the translator for
        // it. A delay of zero makes the replacement start at the gesture; the default lets it
        // start 100 ms later.
        translator.enqueue(test::okResult(english), modelDelay);
        typeWord(word, before);
        ASSERT_TRUE(gesture());
        // Three seconds leave time for the answer and for the posted deletions and letters. Tests
        // that measure from the replacement must count these seconds as already spent.
        w.clock.advance(3s);
    }
    [[nodiscard]] QStringList toastTitles() const {
        QStringList titles;
        for (const auto& toast : toastsShown) {
            titles << toast.title;
        }
        return titles;
    }

    test::SimWorld w;
    EventTapService tap{{w.desktop.eventTap(), w.desktop, w.desktop.inputSources(), w.desktop.secureInput(),
                         w.clock, w.trace},
                        w.logs.logger(),
                        [] { return true; }};
    // The engine posts its synthetic keys to the desktop's key poster, so the field changes
    // through key presses and a test can count them with postedKeyPresses().
    std::shared_ptr<ReplaceEngine> engine = ReplaceEngine::create(
        tap, w.logs.logger(), SyntheticKeyEventSink::posting(w.desktop.keyPoster()), w.clock);
    DefaultsStore defaults;
    SettingsStore settings{defaults};
    /// Replaces the store's record (which always has realtime conversion on).
    std::optional<AppSettings> pinnedSettings;
    KeystrokeBuffer buffer{w.clock};
    ContextEngine contextEngine;
    test::ScriptedRealtimeTranslator translator{w.clock};
    QList<ToastContent> toastsShown;
    // The surface is given toastsShown by reference, so the list must be built before the toasts.
    // Tests clear it between rounds to see just the toasts of the current one.
    ToastController toasts{std::make_unique<test::RecordingToastSurface>(toastsShown), w.clock,
                           w.logs.logger()};
    test::RecordingHistory history;
    /// A fresh controller (empty blacklist) over the fixture's services.
    [[nodiscard]] std::shared_ptr<RealtimeController>
    makeController(const FullPinyinDecoder& decoder = FullPinyinDecoder::shared()) {
        // The services are matched to the controller's dependencies by position, so a new one must
        // go in at the place its declaration has there.
        return RealtimeController::create({
            sharedDetector(),
            decoder,
            buffer,
            *engine,
            translator,
            [this]() -> const AppSettings& { return pinnedSettings ? *pinnedSettings : settings.settings(); },
            w.logs.logger(),
            contextEngine,
            w.reader,
            toasts,
            history,
            w.desktop,
            w.clock,
            [this]() -> std::optional<InputSessionLease> {
                // A lease ties the work to the frontmost application and to the physical activity
                // sequence at that moment. Without a front application, or with a pid of zero or
                // less, there is no lease. Once the user presses a key or another application
                // comes to the front, the old lease is no longer the current session.
                const auto front = w.desktop.frontmostApplication();
                if (!front || front->pid <= 0) {
                    return std::nullopt;
                }
                return InputSessionLease{tap.physicalActivitySequence(),
                                         static_cast<std::int32_t>(front->pid)};
            },
            [this](const InputSessionLease& lease) { return tap.isCurrentInputSession(lease); },
            kOwnProcessID,
        });
    }

    // The pid the controller is told is its own. The interruption test passes it to
    // applicationDeactivated to play the case of this program losing activation.
    static constexpr qint64 kOwnProcessID = 1;
    std::shared_ptr<RealtimeController> controller = makeController();
};

// The field goes from "我说 nihao  " to "我说 Hello ". Seven characters are deleted, five letters and
// the two gesture spaces, and the text before the word is untouched. One space is typed back after
// the English, so the user can go on with the next word.
TEST_F(RealtimeControllerTest, ReplacesTheWordAndItsGestureSpaces) {
    convert(QStringLiteral("nihao"), QStringLiteral("Hello"), QStringLiteral("我说 "));

    EXPECT_EQ(w.field().text(), QStringLiteral("我说 Hello "));
    ASSERT_EQ(translator.requests.size(), 1);
    const auto& request = test::firstOf(translator.requests);
    EXPECT_EQ(request.syllabified, QStringLiteral("ni'hao"));
    EXPECT_EQ(request.rawInput, QStringLiteral("nihao"));
    EXPECT_EQ(request.fallbackPinyin, QStringLiteral("nihao"));
    // ASSERT rather than EXPECT, since the following check dereferences the context.
    ASSERT_TRUE(request.context);
    EXPECT_EQ(request.context->route, ContextRoute::realtime);
    EXPECT_FALSE(request.candidateAnalysis.candidates.isEmpty());
    const auto translated = test::firstOf(w.logs.contexts(QStringLiteral("[realtime] translated")));
    EXPECT_EQ(translated.value(QStringLiteral("request_chars")).toInt(), 5);
    EXPECT_EQ(translated.value(QStringLiteral("result_chars")).toInt(), 5);
    EXPECT_EQ(translated.value(QStringLiteral("tail_chars")).toInt(), 1);
    EXPECT_EQ(translated.value(QStringLiteral("delete_count")).toInt(), 7);
    EXPECT_TRUE(translated.contains(QStringLiteral("context_chars")));
    EXPECT_TRUE(translated.contains(QStringLiteral("context_sources")));
    ASSERT_EQ(history.rows.size(), 1);
    EXPECT_EQ(test::firstOf(history.rows).original, QStringLiteral("nihao"));
    EXPECT_EQ(test::firstOf(history.rows).translation, QStringLiteral("Hello"));
    EXPECT_EQ(test::firstOf(history.rows).appBundleID, QStringLiteral("org.gnome.TextEditor"));
    EXPECT_EQ(translator.confirmed.size(), 1);
    EXPECT_EQ(w.logs.contexts(QStringLiteral("[latency] replacement_completed"))
                  .first()
                  .value(QStringLiteral("completed")),
              QJsonValue(true));
    // The timestamp is taken from the token under test, so it matches itself: the comparison
    // covers the text and the translated flag but not the time. The text kept is the typed pinyin,
    // not the English.
    EXPECT_EQ(test::lastOf(buffer.context),
              (KeystrokeBuffer::CompletedToken{QStringLiteral("nihao"), true,
                                               test::lastOf(buffer.context).timestamp}));
    // After a successful replacement the undo window is open while no chain is active, so an undo
    // or backspaces can still be tied to this word and the next gesture is not held back.
    EXPECT_TRUE(controller->hasUndoWindow());
    EXPECT_FALSE(controller->isChainActive());
    EXPECT_EQ(test::lastOf(contextEngine.items()).text, QStringLiteral("Input: nihao\nOutput: Hello"));
    EXPECT_TRUE(toastsShown.isEmpty());
}

TEST_F(RealtimeControllerTest, ToastModeTypesNoLoadingMark) {
    setSettings([](AppSettings& s) { s.realtimeFeedbackMode = RealtimeFeedbackMode::toast; });
    QStringList seen;
    // Samples the field at each accessibility call. A mark that was typed and deleted again would
    // leave no trace in the final text, so looking only at the end would not find it.
    w.ax().setCallObserver([&](const sim::SimAccessibility::Call&) { seen << w.field().text(); });
    convert(QStringLiteral("nihao"), QStringLiteral("Hello"));
    EXPECT_EQ(w.field().text(), QStringLiteral("Hello "));
    // Seven deletions are "nihao" and its two spaces; six presses are "Hello" and its one space. A
    // loading mark would add presses both for typing it and for removing it, so the exact sum
    // rules it out.
    EXPECT_EQ(w.desktop.keyPoster().postedKeyPresses(), 7 + 6) << "seven deletions and the English only";
    for (const auto& text : seen) {
        EXPECT_FALSE(text.contains(QStringLiteral(".."))) << text.toStdString();
    }
}

TEST_F(RealtimeControllerTest, InlineLoadingAtAnUnreadableFieldIsTheDefaultDots) {
    // A custom loading text is set on purpose: the field must show dots all the same, because the
    // custom text is not used where the field cannot be read back.
    setSettings([](AppSettings& s) {
        s.customInlineFeedbackEnabled = true;
        s.customInlineLoadingText = QStringLiteral("⏳");
    });
    // An editable widget whose text cannot be read (an application naming no focus gets no key).
    sim::SimAccessibility::Element widget;
    widget.pid = w.editor.pid;
    widget.role = QStringLiteral("AXUnknown");
    widget.editable = true;
    widget.showsFocusedField = false;
    w.ax().setFocusedElement(w.editor.pid, w.ax().addElement(widget));
    // One second of model time keeps the request open at 200 ms, when the test looks for the first
    // dot after the two spaces. The final text shows that the dots are deleted together with the
    // word.
    translator.enqueue(test::okResult(QStringLiteral("Hello")), 1s);
    typeWord(QStringLiteral("nihao"));
    ASSERT_TRUE(gesture());
    w.clock.advance(200ms);
    EXPECT_TRUE(w.field().text().startsWith(QStringLiteral("nihao  ."))) << w.field().text().toStdString();
    w.clock.advance(3s);
    EXPECT_EQ(w.field().text(), QStringLiteral("Hello "));
}

TEST_F(RealtimeControllerTest, UndoWithinFiveSecondsBlacklistsTheTypedWordInThatApplication) {
    struct Case {
        const char* name;
        bool shuangpin;
        QString word;
        Nanoseconds after;
        bool blacklisted;
    };
    // The two full pinyin rows stand 100 ms on either side of the five second limit. The Xiaohe
    // row shows that the keys as typed are remembered: the entry ends in "nihk", not in the pinyin
    // they decode to.
    const QList<Case> cases{
        {"full pinyin at 4.9 s", false, QStringLiteral("nihao"), 4900ms, true},
        {"full pinyin at 5.1 s", false, QStringLiteral("nihao"), 5100ms, false},
        {"Xiaohe at 4.9 s", true, QStringLiteral("nihk"), 4900ms, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSettings([&](AppSettings& s) { s.shuangpin = c.shuangpin; });
        controller->handleInvalidation();
        w.clock.advance(100ms);
        // An immediate answer: the replacement, and with it the undo window, starts at the gesture.
        convert(c.word, QStringLiteral("Hello"), QString(), 0ms);
        // convert() has already advanced three seconds since the gesture, so only the rest is
        // added: for 4.9 s that is 1.9 s more.
        w.clock.advance(c.after - 3s);
        controller->handleUndo();

        EXPECT_EQ(controller->undoBlacklist().entries().isEmpty(), !c.blacklisted);
        EXPECT_FALSE(controller->hasUndoWindow());
        if (!c.blacklisted) {
            // Too late an undo is not taken as a rejection of the English: no entry is made, and
            // the typed word is not put back into the buffer either.
            EXPECT_TRUE(buffer.currentToken.isEmpty());
            continue;
        }
        EXPECT_EQ(test::lastOf(controller->undoBlacklist().entries()).key,
                  QStringLiteral("org.gnome.TextEditor:") + c.word);
        EXPECT_EQ(buffer.currentToken, c.word) << "the buffer follows the application's undo";
        // The undo restored the word in the buffer, and the first backspace after it is absorbed.
        // Without that the buffer would lose the "o" of "nihao" although the field still shows the
        // word.
        controller->handleBackspace();
        EXPECT_EQ(buffer.currentToken, c.word) << "the next backspace leaves the word alone";

        // The host application's undo brought the typed word back; the gesture on it is now skipped here.
        w.field().setText(c.word + QStringLiteral("  "));
        // The count is kept so that the skipped gesture can be told from a converted one:
        // gesture() returns true for both, and only an unchanged number of calls shows that the
        // translator was not asked.
        const int calls = translator.calls;
        EXPECT_TRUE(gesture());
        EXPECT_EQ(translator.calls, calls);
        EXPECT_EQ(w.logs.entries(QStringLiteral("[realtime] SKIP (undo blacklist)")).size(), 1);

        // In another application the same word still converts.
        const auto other = w.desktop.launch(QStringLiteral("org.example.Chat"), QStringLiteral("Chat"));
        // The blacklist key begins with the application id, so the entry made in the editor does
        // not match here and exactly one more call is made.
        w.desktop.activate(other.pid);
        convert(c.word, QStringLiteral("Hello"));
        EXPECT_EQ(translator.calls, calls + 1);
        w.desktop.activate(w.editor.pid);
        w.logs.clear();
        // A new controller starts with an empty blacklist, so an entry from this round cannot make
        // a later one skip. The round with the late undo leaves the loop body earlier and keeps
        // its controller, whose blacklist is empty anyway.
        controller = makeController();
    }
}

TEST_F(RealtimeControllerTest, BackspaceBurstThresholdIsHalfTheEnglish) {
    struct Case {
        const char* name;
        QString english;
        int backspaces;
        bool letterBetween;
        bool blacklisted;
    };
    // Half the length is rounded down but is at least one. For "hello" 5 / 2 gives 2, so one
    // backspace is taken as a correction and two as a rejection. For "I" half would be 0, and a
    // single backspace is enough to blacklist the word.
    const QList<Case> cases{
        {"hello, one backspace", QStringLiteral("hello"), 1, false, false},
        {"hello, two backspaces", QStringLiteral("hello"), 2, false, true},
        {"I, one backspace", QStringLiteral("I"), 1, false, true},
        {"a letter closes the window", QStringLiteral("hello"), 3, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller = makeController();
        convert(QStringLiteral("nihao"), c.english);
        // The letter ends the window, so the three backspaces that follow are not counted although
        // they exceed the threshold of two for "hello". The plain backspace in between takes the
        // ordinary path rather than the one after a replacement.
        if (c.letterBetween) {
            controller->handleLetter(QStringLiteral("x"));
            controller->handleBackspace();
        }
        for (int i = 0; i < c.backspaces; ++i) {
            controller->handlePostReplaceBackspace();
        }
        EXPECT_EQ(controller->undoBlacklist().entries().size(), c.blacklisted ? 1 : 0);
    }
}

TEST_F(RealtimeControllerTest, LettersTypedDuringTheWaitKeepTheResultAsUntranslatedPinyin) {
    // The answer is due at 500 ms and the letters arrive at 100 ms, so it comes back to a session
    // that is over and must not be typed into the field.
    translator.enqueue(test::okResult(QStringLiteral("Hello")), 500ms);
    typeWord(QStringLiteral("nihao"));
    ASSERT_TRUE(gesture());
    w.clock.advance(100ms);
    // Each key the user types is physical activity: the input session of the gesture is over.
    for (const auto* letter : {"w", "o"}) {
        tap.advancePhysicalActivitySequence();
        controller->handleLetter(QString::fromLatin1(letter));
    }
    EXPECT_FALSE(controller->triggerCurrentWord(2, w.clock.now())) << "a request is pending";
    // Ending the word now would throw away letters that belong to what the user is still writing,
    // so the call changes nothing until the request is finished.
    controller->segmentToken();
    EXPECT_EQ(buffer.currentToken, QStringLiteral("wo")) << "a pending request keeps the word";
    w.clock.advance(2s);

    EXPECT_EQ(translator.cancelled.size(), 1);
    EXPECT_TRUE(translator.confirmed.isEmpty());
    EXPECT_TRUE(history.rows.isEmpty());
    EXPECT_EQ(test::firstOf(w.logs.contexts(QStringLiteral("[realtime] ACCUMULATE (user continued)"))),
              (QJsonObject{{QStringLiteral("accumulated_chars"), 5}}));
    // The English is dropped, the request counts as cancelled and nothing enters the history, yet
    // the pinyin is kept for later. The five accumulated characters in the log are those of
    // "nihao".
    EXPECT_EQ(controller->untranslatedPinyin(), QStringLiteral("nihao"));
    EXPECT_FALSE(w.field().text().contains(QStringLiteral("Hello")));

    EXPECT_FALSE(gesture()) << "refused once while the chain holds the result";
    EXPECT_EQ(test::lastOf(w.logs.contexts(QStringLiteral("[realtime] current word skipped"))),
              (QJsonObject{{QStringLiteral("reason"), QStringLiteral("chain_active")}}));
    // With no request pending the call can end the held word, so the letters typed next start a
    // fresh one. The gesture on it is accepted, which shows that the refusal for an active chain
    // does not last.
    controller->segmentToken();
    translator.enqueue(test::okResult(QStringLiteral("I")));
    typeWord(QStringLiteral("wo"));
    EXPECT_TRUE(gesture());
}

TEST_F(RealtimeControllerTest, InterruptionsDuringTheWait) {
    struct Case {
        const char* name;
        std::function<void(RealtimeControllerTest&)> interrupt;
        bool supersededLogged;
    };
    // The first three interruptions reach the controller through its handlers and are logged as
    // superseded. The last swaps the text field without telling the controller, which finds out
    // only by comparing the focus, so no such line is logged. The user sees the same in each case:
    // one toast that says the conversion was cancelled, and no English.
    const QList<Case> cases{
        {"click", [](auto& t) { t.controller->handleInvalidation(); }, true},
        {"application switch", [](auto& t) { t.controller->applicationActivated(); }, true},
        {"own deactivation", [](auto& t) { t.controller->applicationDeactivated(kOwnProcessID); }, true},
        {"focus moved without an event", [](auto& t) { (void)t.w.ax().recreateTextField(t.w.editor.pid); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toastsShown.clear();
        w.logs.clear();
        translator.cancelled.clear();
        translator.enqueue(test::okResult(QStringLiteral("Hello")), 500ms, true);
        typeWord(QStringLiteral("nihao"));
        ASSERT_TRUE(gesture());
        w.clock.advance(100ms);
        // This happens 100 ms into a 500 ms wait, so the request is certain to be in flight.
        c.interrupt(*this);
        w.clock.advance(3s);

        EXPECT_EQ(toastTitles(), QStringList{QStringLiteral("已取消")});
        EXPECT_EQ(translator.cancelled.size(), 1);
        EXPECT_TRUE(translator.confirmed.isEmpty());
        EXPECT_FALSE(w.field().text().contains(QStringLiteral("Hello")));
        const auto superseded = w.logs.contexts(QStringLiteral("[realtime] superseded"));
        EXPECT_EQ(superseded.size(), c.supersededLogged ? 1 : 0);
        if (!superseded.isEmpty()) {
            // One interruption raises the generation by exactly one: a request started in
            // generation n is dropped when the current one is n + 1. A larger step would mean that
            // a single event had been counted twice.
            EXPECT_EQ(test::firstOf(superseded).value(QStringLiteral("gen")).toInt() + 1,
                      test::firstOf(superseded).value(QStringLiteral("current")).toInt());
        }
        EXPECT_FALSE(controller->isChainActive());
        // The last case leaves a different field in focus, so the focus is put back on the
        // application's text field before another round types into it.
        w.ax().setFocusedElement(w.editor.pid, w.ax().textField(w.editor.pid));
        w.clock.advance(2s);
    }

    toastsShown.clear();
    // The same handler call with nothing pending must stay silent, or each click would bring up a
    // cancellation toast.
    controller->handleInvalidation();
    w.clock.advance(2s);
    EXPECT_TRUE(toastsShown.isEmpty()) << "no request in flight: no toast";
}

// One result that leaves the field as it was, with the traces expected elsewhere. The name becomes
// part of the test's name, so googletest needs it to be unique and made of letters, digits and
// underscores. The cancelled count is 1 where the translator answered with a text and the
// controller turned it down.
struct OutcomeCase {
    const char* name;
    RealtimeFeedbackMode mode;
    TranslationResult result;
    QStringList toasts;
    QStringList historyTranslations;
    int cancelled;
};

class RealtimeOutcomeTest : public RealtimeControllerTest,
                            public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(RealtimeOutcomeTest, NothingIsReplaced) {
    const auto& param = GetParam();
    setSettings([&](AppSettings& s) { s.realtimeFeedbackMode = param.mode; });
    translator.enqueue(param.result);
    typeWord(QStringLiteral("nihao"));
    ASSERT_TRUE(gesture());
    // Long enough for an inline message to be shown and deleted again, so the field is compared in
    // its final state.
    w.clock.advance(5s);

    EXPECT_EQ(w.field().text(), QStringLiteral("nihao  "))
        << "the word and its spaces stay, the mark is gone";
    EXPECT_EQ(toastTitles(), param.toasts);
    QStringList translations;
    for (const auto& row : history.rows) {
        translations << row.translation;
    }
    EXPECT_EQ(translations, param.historyTranslations);
    EXPECT_EQ(translator.cancelled.size(), param.cancelled);
    EXPECT_FALSE(controller->isChainActive());
    EXPECT_FALSE(controller->hasUndoWindow());
}

// The toast shared by the case where the translator abstains and the two where its answer is the
// typed word again.
const QString kUnreliable = QStringLiteral("生成结果不够可靠");

// A failure goes either to a toast or into the field depending on the mode, but enters the history
// both ways. An unchanged result leaves no trace at all. An answer that only repeats the input
// counts as untranslated: the comparison ignores case, so "NiHao" is caught, and comes after
// cleaning, so "(nihao)" is caught as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealtimeOutcomeTest,
    ::testing::Values(
        OutcomeCase{"FailureAsToast",
                    RealtimeFeedbackMode::toast,
                    test::failedResult(QStringLiteral("翻译失败 (E10)")),
                    {QStringLiteral("翻译失败 (E10)")},
                    {QStringLiteral("(错误) 翻译失败 (E10)")},
                    0},
        OutcomeCase{"FailureInline",
                    RealtimeFeedbackMode::inline_,
                    test::failedResult(QStringLiteral("翻译失败 (E10)")),
                    {},
                    {QStringLiteral("(错误) 翻译失败 (E10)")},
                    0},
        OutcomeCase{"Abstain",
                    RealtimeFeedbackMode::inline_,
                    TranslationOutcome::abstain(TranslationAbstainReason::unreliableOutput),
                    {kUnreliable},
                    {QStringLiteral("(未翻译)")},
                    0},
        OutcomeCase{
            "UnchangedIsSilent", RealtimeFeedbackMode::inline_, TranslationOutcome::unchanged(), {}, {}, 0},
        OutcomeCase{"EchoInAnyCase",
                    RealtimeFeedbackMode::toast,
                    test::okResult(QStringLiteral("NiHao")),
                    {kUnreliable},
                    {QStringLiteral("(未翻译)")},
                    1},
        OutcomeCase{"CleansDownToTheEcho",
                    RealtimeFeedbackMode::inline_,
                    test::okResult(QStringLiteral("(nihao)")),
                    {kUnreliable},
                    {QStringLiteral("(未翻译)")},
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealtimeControllerTest, InlineFailureIsShownInTheFieldForTwoSeconds) {
    translator.enqueue(test::failedResult(QStringLiteral("E10")));
    typeWord(QStringLiteral("nihao"));
    ASSERT_TRUE(gesture());
    bool shown = false;
    // The field is polled every 100 ms for up to three seconds, because the message is typed key
    // by key and is complete only for a while. The expected text has three spaces: two from the
    // gesture and one that sets the message apart.
    for (int i = 0; i < 30 && !shown; ++i) {
        w.clock.advance(100ms);
        shown = w.field().text() == QStringLiteral("nihao   [E10]");
    }
    EXPECT_TRUE(shown) << w.field().text().toStdString();
    // Five more seconds outlast the message; its removal must stop at the two gesture spaces and
    // leave them in place.
    w.clock.advance(5s);
    EXPECT_EQ(w.field().text(), QStringLiteral("nihao  "));
}

TEST_F(RealtimeControllerTest, WordsThatAreNotConverted) {
    struct Case {
        const char* name;
        std::function<void(RealtimeControllerTest&)> arrange;
        QString word;
        QString log;
        QStringList toasts;
        bool recordedAsTranslated;
    };
    // In each case the gesture is taken and the word leaves the buffer, although nothing is typed
    // or asked of the translator. Words that do not decode are skipped without a toast, since
    // ordinary English ends up here too. Where the field is the obstacle the user is told to
    // select the text instead. The context flag differs as well: it is false for the first two and
    // true for the last two.
    const QList<Case> cases{
        {"undecodable",
         {},
         QStringLiteral("xyzq"),
         QStringLiteral("[realtime] SKIP (forced_undecodable)"),
         {},
         false},
        {"English word",
         {},
         QStringLiteral("hello"),
         QStringLiteral("[realtime] SKIP (forced_undecodable)"),
         {},
         false},
        {"text selected in the field",
         [](auto& t) { t.w.field().select(0, 2); },
         QStringLiteral("nihao"),
         QStringLiteral("[realtime] skipped"),
         {QStringLiteral("无法直接读取这段文字，请选中后双击 Ctrl")},
         true},
        {"password field",
         [](auto& t) {
             t.w.ax().element(t.w.ax().textField(t.w.editor.pid)).role = QStringLiteral("AXSecureTextField");
         },
         QStringLiteral("nihao"),
         QStringLiteral("[realtime] skipped"),
         {QStringLiteral("无法直接读取这段文字，请选中后双击 Ctrl")},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toastsShown.clear();
        w.logs.clear();
        typeWord(c.word);
        // Runs after the word is typed, because the selection has to be made in the text that
        // typeWord() has just put there.
        if (c.arrange) {
            c.arrange(*this);
        }
        const QString before = w.field().text();
        EXPECT_TRUE(gesture());
        w.clock.advance(6s);
        EXPECT_EQ(translator.calls, 0);
        EXPECT_EQ(w.field().text(), before);
        EXPECT_EQ(w.logs.entries(c.log).size(), 1);
        EXPECT_EQ(toastTitles(), c.toasts);
        EXPECT_EQ(test::lastOf(buffer.context).text, c.word);
        EXPECT_EQ(test::lastOf(buffer.context).wasTranslated, c.recordedAsTranslated);
        EXPECT_TRUE(buffer.currentToken.isEmpty());
        EXPECT_FALSE(controller->isChainActive());
        // The password case changes the role of the fixture's own text field, so the role is set
        // back after each round; otherwise a case added later would start in a password field.
        w.ax().element(w.ax().textField(w.editor.pid)).role = QStringLiteral("AXTextField");
    }
}

// The target of the word gesture where the application is on the bus but did not tell its focus in time:
// none, and why; an application off the bus is left to its keys.
TEST(RealtimeFocusTargetTest, AFocusNotToldInTimeIsNoTarget) {
    using Unread = AccessibilityReader::NonTextFocus::Unread;
    using test::UnreadPart;
    // Pairs each part of the focus read that can run out of time with the value the capture must
    // report, so that a refusal names the part that was missing.
    const struct {
        UnreadPart part;
        Unread unread;
    } cases[] = {{UnreadPart::element, Unread::element},
                 {UnreadPart::process, Unread::process},
                 {UnreadPart::role, Unread::role},
                 {UnreadPart::editability, Unread::editability}};
    // The returned function refers to the world it was made from, so it must not be used after
    // that world is gone. The lease always carries sequence 1, and the check beside it accepts
    // each lease, so a missing target can only be due to the focus.
    const auto leaseOf = [](test::SimWorld& w) {
        return [&w]() -> std::optional<InputSessionLease> {
            return InputSessionLease{1, static_cast<std::int32_t>(w.editor.pid)};
        };
    };
    const auto valid = [](const InputSessionLease&) { return true; };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::nameOf(c.part));
        // Each round gets its own world, since the unread focus set up here would otherwise still
        // apply in the next one.
        test::SimWorld w;
        test::focusNotToldInTime(w.ax(), w.editor.pid, c.part);
        const auto capture = RealtimeFocusTarget::capture(w.reader, leaseOf(w), valid);
        EXPECT_FALSE(capture.target);
        ASSERT_TRUE(capture.refusedFocus);
        EXPECT_EQ(capture.refusedFocus->unread, c.unread);
    }
    // Off the bus, the desktop's read running out of time too: the input session is the target.
    test::SimWorld w;
    test::focusNotToldInTime(w.ax(), w.editor.pid, UnreadPart::element);
    // With the application off the bus, no focus can be expected from it, so its silence is not a
    // reason to refuse. The desktop's own read is made to fail too, which leaves the input session
    // as the only thing to aim at.
    w.ax().application(w.editor.pid).answers = false;
    w.ax().overrideApplicationAttribute(w.editor.pid, ax::kFocusedUIElement,
                                        {AXError::invalidUIElement, std::nullopt});
    const auto capture = RealtimeFocusTarget::capture(w.reader, leaseOf(w), valid);
    ASSERT_TRUE(capture.target);
    EXPECT_TRUE(capture.target->isEventSession());
    EXPECT_FALSE(capture.refusedFocus);
}

// The word gesture where the field cannot be read goes by the sentence gesture's rule: an application on
// the bus that names no focus, or a focus that takes no text (a canvas), gets no key; an editable canvas
// is typed into through the input session.
TEST(RealtimeFocusTargetTest, AFocusKeysTypedBlindMustNotGoToIsNoTarget) {
    const struct {
        const char* name;
        std::optional<QString> role; ///< the focus; none named when absent
        std::optional<bool> editable;
        // The two refusals are kept apart because they are told to the user in different words: no
        // field was found, or the focus is something that takes no text.
        std::optional<QString> reason; ///< why refused; an input-session target when absent
    } cases[] = {
        {"names no focus", std::nullopt, std::nullopt, QStringLiteral("focused_field_not_found")},
        {"canvas", ax::kRoleCanvas, false, QStringLiteral("focus_takes_no_text")},
        {"combo box", ax::kRoleComboBox, false, QStringLiteral("focus_takes_no_text")},
        {"editable canvas", ax::kRoleCanvas, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::SimWorld w;
        std::optional<sim::SimAccessibility::ElementID> focus;
        if (c.role) {
            sim::SimAccessibility::Element element;
            element.pid = w.editor.pid;
            element.role = *c.role;
            element.editable = c.editable;
            element.showsFocusedField = false;
            focus = w.ax().addElement(element);
        }
        // An absent role leaves the optional empty, and the application then names no focus at
        // all, which is not the same as naming one that cannot be read.
        w.ax().setFocusedElement(w.editor.pid, focus);
        const auto capture = RealtimeFocusTarget::capture(
            w.reader,
            [&w]() -> std::optional<InputSessionLease> {
                return InputSessionLease{1, static_cast<std::int32_t>(w.editor.pid)};
            },
            [](const InputSessionLease&) { return true; });
        if (!c.reason) {
            ASSERT_TRUE(capture.target);
            EXPECT_TRUE(capture.target->isEventSession());
            EXPECT_FALSE(capture.refusedFocus);
            continue;
        }
        EXPECT_FALSE(capture.target);
        ASSERT_TRUE(capture.refusedFocus);
        EXPECT_EQ(capture.refusedFocus->reason(), *c.reason);
    }
}

// A word typed in an application on the bus that names no focus: no key is sent, nothing is asked of the
// model, and the user is told in the sentence gesture's words.
TEST_F(RealtimeControllerTest, AWordWhereTheApplicationNamesNoFocusGetsNoKeyAndIsTold) {
    w.ax().setFocusedElement(w.editor.pid, std::nullopt);
    // An answer is ready although none should be fetched: if the controller did ask, "Hello" would
    // reach the field and the checks below would fail clearly.
    translator.enqueue(test::okResult(QStringLiteral("Hello")), 100ms);
    typeWord(QStringLiteral("nihao"));
    EXPECT_TRUE(gesture());
    // The wait is longer than a whole conversion takes, so the zero counts cannot merely mean that
    // the work had not started yet.
    w.clock.advance(6s);
    EXPECT_EQ(translator.calls, 0);
    EXPECT_EQ(w.desktop.keyPoster().postedKeyPresses(), 0);
    EXPECT_EQ(w.field().text(), QStringLiteral("nihao  "));
    EXPECT_EQ(toastTitles(), QStringList{QStringLiteral("未找到输入框，未输入")});
    const auto skipped = w.logs.contexts(QStringLiteral("[realtime] skipped"));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].value(QStringLiteral("reason")).toString(),
              QStringLiteral("focused_field_not_found"));
    EXPECT_FALSE(controller->isChainActive());
}

// Runs the same check once for each part of the focus read that can fail to arrive, on the full
// fixture rather than on the capture alone.
class RealtimeUnreadFocusTest : public RealtimeControllerTest,
                                public ::testing::WithParamInterface<test::UnreadPart> {};

// A word typed where the application did not tell its focus in time (a busy page's button): no key is
// sent, nothing is asked of the model, and the user is told, as by the sentence gesture.
TEST_P(RealtimeUnreadFocusTest, GetsNoKeyAndIsTold) {
    test::focusNotToldInTime(w.ax(), w.editor.pid, GetParam());
    translator.enqueue(test::okResult(QStringLiteral("Hello")), 100ms);
    typeWord(QStringLiteral("nihao"));
    EXPECT_TRUE(gesture());
    w.clock.advance(6s);
    EXPECT_EQ(translator.calls, 0);
    EXPECT_EQ(w.desktop.keyPoster().postedKeyPresses(), 0);
    EXPECT_EQ(w.field().text(), QStringLiteral("nihao  "));
    EXPECT_EQ(toastTitles(), QStringList{QStringLiteral("未找到输入框，未输入")});
    const auto skipped = w.logs.contexts(QStringLiteral("[realtime] skipped"));
    ASSERT_EQ(skipped.size(), 1);
    // The reason is the same for each part, while ax_unread names the part that was not told in
    // time. The toast makes no such difference, so the log is where the cases can be told apart.
    EXPECT_EQ(skipped[0].value(QStringLiteral("reason")).toString(), QStringLiteral("focus_unread"));
    EXPECT_EQ(skipped[0].value(QStringLiteral("ax_unread")).toString(),
              QString::fromLatin1(test::nameOf(GetParam())));
    EXPECT_FALSE(controller->isChainActive());
}

INSTANTIATE_TEST_SUITE_P(Reads, RealtimeUnreadFocusTest,
                         ::testing::Values(test::UnreadPart::element, test::UnreadPart::process,
                                           test::UnreadPart::role, test::UnreadPart::editability),
                         [](const auto& info) { return std::string(test::nameOf(info.param)); });

// The field read is a button's text (a page's focus with text of its own): the word is not there, and
// the user is told the focus takes no text, as by the sentence gesture, rather than left to wonder.
TEST_F(RealtimeControllerTest, AWordNotInAFocusThatTakesNoTextIsTold) {
    sim::SimAccessibility::Element button;
    button.pid = w.editor.pid;
    button.role = QStringLiteral("AXButton");
    button.editable = false;
    w.ax().setFocusedElement(w.editor.pid, w.ax().addElement(button));
    translator.enqueue(test::okResult(QStringLiteral("Hello")), 100ms);
    typeWord(QStringLiteral("nihao"));
    // Replaced after the letters were fed in: the buffer still holds "nihao" while the text that
    // can be read is "Send", so the word is not found before the caret. As the focus is a button
    // that cannot be edited, the reason given is that it takes no text.
    w.field().setText(QStringLiteral("Send"));
    EXPECT_TRUE(gesture());
    w.clock.advance(6s);
    EXPECT_EQ(translator.calls, 0);
    EXPECT_EQ(w.desktop.keyPoster().postedKeyPresses(), 0);
    EXPECT_EQ(toastTitles(), QStringList{QStringLiteral("当前焦点不是输入框，未输入")});
    const auto skipped = w.logs.contexts(QStringLiteral("[realtime] skipped"));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].value(QStringLiteral("reason")).toString(), QStringLiteral("focus_takes_no_text"));
}

TEST_F(RealtimeControllerTest, MissingPinyinTablesAreReportedNotSilentlySkipped) {
    // A decoder built this way has no tables, unlike the shared one the fixture uses. Every word
    // would then fail to decode, so the controller has to tell this from an ordinary undecodable
    // word, which is skipped without a toast.
    const FullPinyinDecoder noTables;
    controller = makeController(noTables);
    typeWord(QStringLiteral("nihao"));
    EXPECT_TRUE(gesture());
    w.clock.advance(3s);

    EXPECT_TRUE(translator.requests.isEmpty());
    EXPECT_EQ(w.logs.entries(QStringLiteral("[realtime] pinyin tables missing")).size(), 1);
    EXPECT_EQ(toastTitles(), QStringList{QStringLiteral("拼音词库缺失，无法转换")});
}

TEST_F(RealtimeControllerTest, NothingHappensWhileRealtimeIsOff) {
    pinnedSettings = settings.settings();
    // Set on the pinned copy, because the store keeps realtime conversion on. The fixture's
    // controller already exists and picks the change up at its next look at the settings.
    pinnedSettings->realtimeEnabled = false;
    EXPECT_FALSE(controller->isRealtimeEnabled());
    typeWord(QStringLiteral("nihao"));
    EXPECT_TRUE(buffer.currentToken.isEmpty());
    // The letters were ignored, so the buffer is empty and is filled by hand. Only with a word in
    // it can the test show that the gesture, the invalidation and the backspace leave it alone.
    buffer.currentToken = QStringLiteral("nihao");
    EXPECT_FALSE(gesture());
    controller->handleInvalidation();
    controller->handleBackspace();
    EXPECT_EQ(buffer.currentToken, QStringLiteral("nihao"));
    w.clock.advance(3s);
    EXPECT_EQ(translator.calls, 0);
    EXPECT_TRUE(toastsShown.isEmpty());
    EXPECT_EQ(w.logs.lineCount(), 0);
}

// Two ways for a gesture to be refused before any work: no word in the buffer, and a word with a
// count of zero spaces. Both return false and log nothing, so ordinary typing does not fill the
// log.
TEST_F(RealtimeControllerTest, GestureWithoutWordOrVisibleSpacesIsNotTaken) {
    EXPECT_FALSE(gesture());
    typeWord(QStringLiteral("nihao"));
    EXPECT_FALSE(controller->triggerCurrentWord(0, w.clock.now()));
    EXPECT_EQ(w.logs.lineCount(), 0);
}

} // namespace
