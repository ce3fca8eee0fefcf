/*
 * Holds the draft of one custom preset with its key, next to the originals they are compared
 * against, and carries the user's actions on it to the store. Actions that move to another preset
 * first pass confirmLeaving(), which may save, discard or refuse, and then load() replaces the
 * whole state. Edits go through update() and updateKey(), which drop the test report because it
 * describes the earlier values. A connection test runs as a separate task on a snapshot, and a
 * generation counter decides whether its result still counts. Observers learn of changes through
 * changed().
 */
#include "presets/CustomAPIEditor.h"

#include "core/text/Text.h"
#include "presets/PresetStore.h"
#include "providers/CustomAPI.h"

#include <QUuid>
#include <algorithm>

namespace quill {

namespace {

/// Removes every line-break character (LF, VT, FF, CR, NEL, LS, PS), joining the pieces.
QString withoutLineBreaks(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Pasted text collapses into one line: "ab", CR, LF, "cd" becomes "abcd". Tabs (0x09) and
        // spaces stay.
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029) {
            continue;
        }
        out.append(c);
    }
    return out;
}

} // namespace

CustomAPIEditor::CustomAPIEditor(PresetStore& store, TestTranslation testTranslation,
                                 CustomAPIEditorPrompts& prompts, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_testTranslation(std::move(testTranslation))
    , m_prompts(prompts)
    , m_clock(clock) {}

CustomAPIEditor::~CustomAPIEditor() {
    // A running test completes against a vanished editor and does nothing; stop waiting for it.
    m_testTask.cancel();
}

// A draft made by create() has no original, so it is dirty from the start; confirmLeaving()
// handles the untouched one separately.
bool CustomAPIEditor::isDirty() const {
    return m_draft != m_original || m_apiKey != m_originalKey;
}

bool CustomAPIEditor::isNew() const {
    if (!m_draft) {
        return false;
    }
    // Asks the store instead of m_original, so the answer follows what is stored at the moment of
    // the call.
    const auto& presets = m_store.presets();
    return std::none_of(presets.begin(), presets.end(),
                        [this](const APIPreset& preset) { return preset.id == m_draft->id; });
}

std::optional<QString> CustomAPIEditor::requestPreview() const {
    if (!m_draft) {
        return std::nullopt;
    }
    const auto url = CustomAPI::requestURL(m_draft->baseURL, m_draft->modelName, m_draft->provider);
    if (!url) {
        return std::nullopt;
    }
    return url.value().toString(QUrl::FullyEncoded);
}

std::optional<QString> CustomAPIEditor::validationMessage() const {
    if (!m_draft) {
        return std::nullopt;
    }
    const auto url = CustomAPI::requestURL(m_draft->baseURL, m_draft->modelName, m_draft->provider);
    if (url) {
        return std::nullopt;
    }
    return url.error().message.isEmpty() ? kCheckConfiguration : url.error().message;
}

bool CustomAPIEditor::keyIsSaved() const {
    return m_original.has_value() && !m_apiKey.isEmpty() && m_apiKey == m_originalKey;
}

// The number of bullets is fixed, so the mask does not tell the key's length. "abcdefghijkl" (12
// characters) shows "abc", eight bullets and "ijkl"; with 11 characters or fewer nothing of the
// key is shown.
QString CustomAPIEditor::maskedKey(const QString& key) {
    constexpr qsizetype kShownHead = 3;
    constexpr qsizetype kShownTail = 4;
    constexpr qsizetype kShortestPartlyShown = 12;
    const QString hidden(8, QChar(0x2022));
    if (key.size() < kShortestPartlyShown) {
        return hidden;
    }
    return key.left(kShownHead) + hidden + key.right(kShownTail);
}

void CustomAPIEditor::load(const APIPreset& preset) {
    // Comes first so that a test still running for the previous preset cannot put its report on
    // the new one.
    cancelTest();
    m_report.reset();
    m_saveError.reset();
    m_editing = false;
    m_draft = preset;
    m_original = preset;
    // The keys have to be requested before apiKey() is read. If they still are not loaded, the key
    // stays empty and m_keyUnavailable keeps save() and test() from using that empty value.
    m_store.ensureKeysLoaded();
    m_apiKey = m_store.apiKey(preset.id).value_or(QString());
    m_originalKey = m_apiKey;
    m_keyUnavailable = !m_store.keysLoaded();
    Q_EMIT changed();
}

void CustomAPIEditor::openInitialSelection() {
    setPresetActionFailure(std::nullopt);
    if (m_draft) {
        return;
    }
    const auto active = m_store.activePreset();
    if (active && !active->builtIn) {
        load(*active);
    }
}

void CustomAPIEditor::select(const APIPreset& preset) {
    // Selecting the preset that is already open changes nothing, so unsaved edits survive without
    // a prompt.
    if (m_draft && m_draft->id == preset.id) {
        return;
    }
    if (confirmLeaving()) {
        load(preset);
    }
}

// Returns true when the caller may replace the draft. By then a running test has been cancelled
// and changes are either saved or dropped.
bool CustomAPIEditor::confirmLeaving() {
    if (!isDirty()) {
        cancelTest();
        return true;
    }
    // A new configuration nothing was typed into holds nothing to save or lose.
    if (!m_original && m_draft && m_draft == m_blank && m_apiKey.isEmpty()) {
        discard();
        return true;
    }
    switch (m_prompts.askToSaveChanges(kLeaveMessage, kLeaveInformative)) {
    case CustomAPIEditorPrompts::LeaveChoice::save:
        // A failed save returns false, which keeps the user on the draft with the error showing.
        return save(false);
    case CustomAPIEditorPrompts::LeaveChoice::discard:
        discard();
        return true;
    case CustomAPIEditorPrompts::LeaveChoice::stay:
        break;
    }
    return false;
}

void CustomAPIEditor::create() {
    if (!confirmLeaving()) {
        return;
    }
    cancelTest();
    m_report.reset();
    m_saveError.reset();
    // Without an original the draft counts as never saved: isDirty() is true and keyIsSaved()
    // false.
    m_original.reset();
    m_originalKey.clear();
    APIPreset preset;
    preset.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    preset.name = kNewName;
    preset.customName = false;
    preset.provider = LLMProvider::openai;
    preset.configurationVersion = APIPreset::kCurrentConfigurationVersion;
    preset.revision = 0;
    m_draft = preset;
    // Kept for confirmLeaving(), which compares the draft with it to tell whether anything was
    // entered.
    m_blank = preset;
    m_apiKey.clear();
    m_keyUnavailable = false;
    m_editing = true;
    Q_EMIT changed();
}

void CustomAPIEditor::beginEditing() {
    if (m_draft) {
        setEditing(true);
    }
}

void CustomAPIEditor::setEditing(bool editing) {
    if (m_editing != editing) {
        m_editing = editing;
        Q_EMIT changed();
    }
}

void CustomAPIEditor::update(const std::function<void(APIPreset&)>& change) {
    if (!m_draft) {
        return;
    }
    // The change is applied to a copy, so one that ends in the same values keeps the running test
    // and the report and emits nothing.
    APIPreset copy = *m_draft;
    change(copy);
    copy.name = withoutLineBreaks(copy.name);
    copy.baseURL = withoutLineBreaks(copy.baseURL);
    copy.modelName = withoutLineBreaks(copy.modelName);
    if (copy == *m_draft) {
        return;
    }
    // Cleared after the comparison, so an edit that changes nothing leaves the issue in place,
    // while a real one lifts it.
    copy.configurationIssue.reset();
    m_draft = std::move(copy);
    cancelTest();
    m_report.reset();
    m_saveError.reset();
    Q_EMIT changed();
}

void CustomAPIEditor::updateKey(const QString& key) {
    const QString cleaned = withoutLineBreaks(key);
    if (cleaned == m_apiKey) {
        return;
    }
    m_apiKey = cleaned;
    // A key typed by the user replaces the one that could not be read, so saving and testing are
    // possible again.
    m_keyUnavailable = false;
    cancelTest();
    m_report.reset();
    m_saveError.reset();
    Q_EMIT changed();
}

void CustomAPIEditor::discard() {
    cancelTest();
    m_report.reset();
    m_saveError.reset();
    if (m_draft) {
        // A stored preset is reloaded from the store; a draft the store does not know has nothing
        // to return to, and the editor becomes empty.
        const auto& presets = m_store.presets();
        const auto stored = std::find_if(presets.begin(), presets.end(), [this](const APIPreset& preset) {
            return preset.id == m_draft->id;
        });
        if (stored != presets.end()) {
            load(*stored);
            return;
        }
    }
    m_draft.reset();
    m_original.reset();
    m_apiKey.clear();
    m_originalKey.clear();
    m_editing = false;
    Q_EMIT changed();
}

bool CustomAPIEditor::save(bool activate) {
    if (!m_draft) {
        return false;
    }
    // m_apiKey is then just the empty fallback from load(), and saving would hand it to the store
    // as the preset's key.
    if (m_keyUnavailable) {
        setSaveError(kSaveKeyUnavailable);
        return false;
    }
    // Copied because load() below clears the report, although it still applies to the values just
    // saved.
    const auto remembered = m_report;
    auto saved = m_store.saveConfiguration(*m_draft, m_apiKey, activate);
    if (!saved) {
        const QString& message = saved.error().message;
        setSaveError(message.isEmpty() ? kSaveFailed : message);
        return false;
    }
    const APIPreset preset = saved.value();
    m_presetActionFailure.reset();
    // Has to run before snapshotOf(), which takes the key from the editor, and makes the saved
    // values the new originals so that the draft is clean.
    load(preset);
    if (remembered) {
        m_report = remembered;
        Q_EMIT changed();
        // The report belongs to exactly this draft and key: every change of either clears it.
        m_store.recordCustomResult(snapshotOf(preset), remembered->succeeded ? PresetConnectionStatus::ok
                                                                             : PresetConnectionStatus::fail);
    }
    return true;
}

// Raising the generation makes runTest() ignore a result that arrives despite the cancellation. It
// is raised even when no test is running, which does no harm since test() reads it afterwards.
void CustomAPIEditor::cancelTest() {
    ++m_generation;
    if (m_testTask.isValid()) {
        m_testTask.cancel();
        m_testTask = {};
    }
    setTesting(false);
}

bool CustomAPIEditor::activateSaved(const APIPreset& preset) {
    if (!confirmLeaving()) {
        return false;
    }
    // Looked up after confirmLeaving(), because saving or discarding there can change what the
    // store holds.
    const auto& presets = m_store.presets();
    const auto stored = std::find_if(presets.begin(), presets.end(), [&preset](const APIPreset& candidate) {
        return candidate.id == preset.id;
    });
    if (stored == presets.end()) {
        return false;
    }
    // Copied so that load() does not depend on an iterator into the store's list after setActive()
    // has run.
    const APIPreset found = *stored;
    auto switched = m_store.setActive(found.id);
    // The preset is opened even when switching failed; the failure is then shown next to it.
    load(found);
    setPresetActionFailure(switched.ok() ? std::nullopt : std::optional(switched.error()));
    return switched.ok();
}

// Taken by value: the identifier is needed after the store has dropped its element and the draft
// may be reset, either of which a reference could point into.
bool CustomAPIEditor::remove(APIPreset preset) {
    const QString message = QStringLiteral("删除“") + preset.displayName() + QStringLiteral("”？");
    const QString informative =
        m_store.activeId() == preset.id ? kRemoveActiveInformative : kRemoveInformative;
    if (!m_prompts.confirmRemoval(message, informative)) {
        return false;
    }
    // One write: the preset goes and, when it was active, the official one takes its place.
    auto removed = m_store.remove(preset.id, PresetStore::Successor::official);
    if (!removed.ok()) {
        setPresetActionFailure(removed.error());
        return false;
    }
    // The preset itself is gone in this case, so the method still returns true and reports only
    // the key that stayed behind.
    if (removed.value() == PresetStore::Removal::removedKeyKept) {
        setPresetActionFailure(kKeyNotRemoved, kKeyNotRemoved);
    } else {
        setPresetActionFailure(std::nullopt);
    }
    // discard() looks the identifier up again and empties the editor when the store no longer
    // lists it.
    if (m_draft && m_draft->id == preset.id) {
        discard();
    }
    return removed.value() != PresetStore::Removal::none;
}

void CustomAPIEditor::rename(const APIPreset& preset) {
    if (!confirmLeaving()) {
        return;
    }
    // The caller's copy may be outdated once confirmLeaving() has saved, so the rename starts from
    // the stored element.
    const auto& presets = m_store.presets();
    const auto stored = std::find_if(presets.begin(), presets.end(), [&preset](const APIPreset& candidate) {
        return candidate.id == preset.id;
    });
    if (stored == presets.end()) {
        return;
    }
    load(APIPreset(*stored));
    const auto answer = m_prompts.askForName(kRenameMessage, m_draft ? m_draft->displayName() : QString());
    if (!answer) {
        return;
    }
    const QString name = text::trimmed(*answer);
    if (name.isEmpty()) {
        return;
    }
    beginEditing();
    // Setting customName makes displayName() show the entered name from now on, not the model
    // identifier.
    update([&name](APIPreset& draft) {
        draft.name = name;
        draft.customName = true;
    });
    (void)save(false);
}

void CustomAPIEditor::test() {
    if (!m_draft) {
        return;
    }
    // Must precede the reading of m_generation below: cancelTest() raises the counter, and a value
    // taken earlier would make the new test's own result look outdated.
    cancelTest();
    m_report.reset();
    m_saveError.reset();
    Q_EMIT changed();
    if (const auto invalid = validationMessage()) {
        setSaveError(*invalid);
        return;
    }
    if (m_keyUnavailable) {
        setSaveError(kTestKeyUnavailable);
        return;
    }
    // The test works on this copy of the address, model and key, not on the live draft.
    const LLMConnectionSnapshot snapshot = snapshotOf(*m_draft);
    const qint64 generation = m_generation;
    const Nanoseconds started = m_clock.uptime();
    setTesting(true);
    // The task can outlive the editor, so it captures a QPointer and its own copies instead of
    // `this`.
    m_testTask = TaskHandle<void>::spawn([editor = QPointer<CustomAPIEditor>(this),
                                          testTranslation = m_testTranslation, snapshot, generation,
                                          started](std::stop_token stop) {
        return runTest(editor, testTranslation, snapshot, generation, started, std::move(stop));
    });
}

// The parameters are taken by value because they must live in the coroutine's frame across the
// co_await, after the starting lambda's arguments are gone.
QCoro::Task<void> CustomAPIEditor::runTest(QPointer<CustomAPIEditor> editor, TestTranslation testTranslation,
                                           LLMConnectionSnapshot snapshot, qint64 generation,
                                           Nanoseconds started, std::stop_token stop) {
    if (!editor || stop.stop_requested()) {
        co_return; // abandoned before it started: nothing is sent
    }
    auto testing = testTranslation(snapshot, stop);
    const TranslationResult result = co_await testing;
    // The editor may have been destroyed during the wait, so the pointer is tested before
    // m_generation is read through it. A different generation means that an edit, another preset
    // or a newer test has replaced this one.
    if (!editor || stop.stop_requested() || editor->m_generation != generation) {
        co_return;
    }
    editor->finishTest(result, snapshot, started);
}

void CustomAPIEditor::finishTest(const TranslationResult& result, const LLMConnectionSnapshot& snapshot,
                                 Nanoseconds started) {
    // Set directly and not through setTesting(), so observers get a single changed() with the
    // report already in place.
    m_testing = false;
    m_testTask = {};
    CustomAPITestReport report;
    report.id = QUuid::createUuid();
    report.elapsed = std::chrono::duration<double>(m_clock.uptime() - started).count();
    if (!result) {
        report.succeeded = false;
        report.message = result.error().message;
        report.details = result.error().details;
    } else if (const auto* output = result.value().output()) {
        report.succeeded = true;
        report.message = kTestSucceeded;
        report.output = output->text;
    } else {
        report.succeeded = false;
        report.message = kTestWithoutTranslation;
    }
    m_report = report;
    Q_EMIT changed();
    // With unsaved changes the result does not describe the stored preset, so it is not recorded
    // here; save() records it if the report is still there by then.
    if (!isDirty()) {
        m_store.recordCustomResult(snapshot, report.succeeded ? PresetConnectionStatus::ok
                                                              : PresetConnectionStatus::fail);
    }
}

// The key comes from the editor and not from the preset, so the argument has to be the preset that
// m_apiKey belongs to.
LLMConnectionSnapshot CustomAPIEditor::snapshotOf(const APIPreset& preset) const {
    LLMConnectionSnapshot snapshot;
    snapshot.presetID = preset.id;
    snapshot.revision = preset.revision;
    snapshot.route = ProviderAdapter::Route::custom;
    snapshot.provider = preset.provider;
    snapshot.baseURL = preset.baseURL;
    snapshot.modelName = preset.modelName;
    snapshot.apiKey = m_apiKey;
    snapshot.configurationIssue = preset.configurationIssue;
    return snapshot;
}

void CustomAPIEditor::setReport(std::optional<CustomAPITestReport> report) {
    m_report = std::move(report);
    Q_EMIT changed();
}

void CustomAPIEditor::setSaveError(std::optional<QString> error) {
    m_saveError = std::move(error);
    Q_EMIT changed();
}

void CustomAPIEditor::setPresetActionFailure(std::optional<QString> cause, const QString& message) {
    // An unchanged failure emits nothing, so clearing one that is already clear does not disturb
    // observers.
    if (cause != m_presetActionFailure || message != m_presetActionMessage) {
        m_presetActionFailure = std::move(cause);
        m_presetActionMessage = message;
        Q_EMIT changed();
    }
}

void CustomAPIEditor::setTesting(bool testing) {
    if (m_testing != testing) {
        m_testing = testing;
        Q_EMIT changed();
    }
}

} // namespace quill
