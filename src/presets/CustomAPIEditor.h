#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "presets/APIPreset.h"
#include "presets/CustomAPIEditorPrompts.h"
#include "presets/CustomAPITestReport.h"
#include "providers/LLMConnectionSnapshot.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>

namespace quill {

class PresetStore;

/// The working copy behind the custom-API page: one draft preset with the key typed for it, whether it
/// differs from what the store holds, its validation and request preview, a one-sentence connection test,
/// and the user's actions turned into store calls. Nothing reaches the store before a save. The key is
/// kept only in memory here and in the keyring through the store; it is never logged. Main thread.
class CustomAPIEditor final : public QObject {
    Q_OBJECT

public:
    /// Tests a connection (the translation client's custom connection test); `stop` abandons it.
    using TestTranslation =
        std::function<QCoro::Task<TranslationResult>(LLMConnectionSnapshot snapshot, std::stop_token stop)>;

    static inline const QString kNewName = QStringLiteral("新配置");
    static inline const QString kLeaveMessage = QStringLiteral("保存此配置的修改？");
    static inline const QString kLeaveInformative =
        QStringLiteral("未保存的地址、模型和密钥不会影响正在使用的配置。");
    static inline const QString kRemoveActiveInformative = QStringLiteral("删除后将使用官方服务。");
    static inline const QString kRemoveInformative = QStringLiteral("该配置和保存的 API Key 将被删除。");
    static inline const QString kRenameMessage = QStringLiteral("配置名称");
    static inline const QString kCheckConfiguration = QStringLiteral("请检查配置");
    static inline const QString kSaveKeyUnavailable =
        QStringLiteral("无法读取原 API Key，请重新填写密钥后保存");
    static inline const QString kTestKeyUnavailable =
        QStringLiteral("无法读取已保存的 API Key，请重新输入后测试");
    static inline const QString kSaveFailed = QStringLiteral("配置保存失败，请重试");
    static inline const QString kKeyNotRemoved =
        QStringLiteral("配置已删除，但其 API Key 未能从密钥环中移除");
    static inline const QString kTestSucceeded = QStringLiteral("已取得完整译文，请确认表达符合预期");
    static inline const QString kTestWithoutTranslation = QStringLiteral("模型未为测试样例生成译文");

    /// The store, the prompts and the clock must outlive the editor.
    CustomAPIEditor(PresetStore& store, TestTranslation testTranslation, CustomAPIEditorPrompts& prompts,
                    Clock& clock, QObject* parent = nullptr);
    ~CustomAPIEditor() override;

    // Observable state; `changed()` follows every change.
    [[nodiscard]] const std::optional<APIPreset>& draft() const { return m_draft; }
    [[nodiscard]] const QString& apiKey() const { return m_apiKey; }
    [[nodiscard]] bool testing() const { return m_testing; }
    [[nodiscard]] bool editing() const { return m_editing; }
    [[nodiscard]] const std::optional<CustomAPITestReport>& report() const { return m_report; }
    [[nodiscard]] const std::optional<QString>& saveError() const { return m_saveError; }
    /// Why the last use or deletion of a saved preset did not reach the disk (the cause the system gave),
    /// until one is stored, a draft is saved or the page is shown again; the page then shows
    /// `presetActionMessage()` by the presets.
    [[nodiscard]] const std::optional<QString>& presetActionFailure() const { return m_presetActionFailure; }
    /// What the page says of that failure: `kSaveFailed`, or `kKeyNotRemoved` after a deletion whose key
    /// the keyring kept.
    [[nodiscard]] const QString& presetActionMessage() const { return m_presetActionMessage; }
    [[nodiscard]] PresetStore& store() const { return m_store; }

    // Derived values.
    /// The draft or the key differs from what was loaded (a new draft always does).
    [[nodiscard]] bool isDirty() const;
    /// There is a draft and the store holds no preset with its identifier.
    [[nodiscard]] bool isNew() const;
    /// The exact URL a request of the draft would go to; none when the draft is invalid or absent.
    [[nodiscard]] std::optional<QString> requestPreview() const;
    /// Why the draft cannot be used; none when it can or when there is none.
    [[nodiscard]] std::optional<QString> validationMessage() const;
    /// The key shown is the one the store holds for a saved preset (not retyped): a view never shows it
    /// in full, only `maskedKey`.
    [[nodiscard]] bool keyIsSaved() const;
    /// A key with all but its first 3 and last 4 characters hidden; short keys are hidden whole.
    [[nodiscard]] static QString maskedKey(const QString& key);

    /// The page is shown: forgets an earlier failed preset action, and loads the active preset when
    /// nothing is shown and it is a custom one.
    void openInitialSelection();
    /// Shows a saved preset, after the leaving guard; nothing when it is already shown.
    void select(const APIPreset& preset);
    /// The leaving guard: true when the caller may proceed. Asks about unsaved changes.
    [[nodiscard]] bool confirmLeaving();
    /// A new unsaved draft in edit mode, after the leaving guard.
    void create();
    void beginEditing();
    /// The page may leave edit mode itself (after the leaving guard).
    void setEditing(bool editing);
    /// Applies a change to the draft; line breaks are removed from its name, base URL and model.
    void update(const std::function<void(APIPreset&)>& change);
    void updateKey(const QString& key);
    /// Drops unsaved changes: back to the stored preset, or to nothing for a new draft.
    void discard();
    /// Writes the draft and its key through the store; true on success. On failure nothing was stored
    /// and `saveError()` says why.
    bool save(bool activate);
    /// Abandons a running test; its result, when it comes, changes nothing.
    void cancelTest();
    /// Makes a saved preset active and shows it, after the leaving guard. False when the file did not
    /// take it: the active preset stays, and `presetActionFailure()` says why.
    [[nodiscard]] bool activateSaved(const APIPreset& preset);
    /// Asks, then deletes a saved preset (the official one becomes active when it was active). False when
    /// the file did not take it: the preset and its key stay, and `presetActionFailure()` says why. A
    /// deletion whose key the keyring kept is made and told the same way, with `kKeyNotRemoved`. `preset`
    /// is a copy: a caller's may be the store's own, which the deletion replaces.
    [[nodiscard]] bool remove(APIPreset preset);
    /// Asks for a new name, then saves it.
    void rename(const APIPreset& preset);
    /// Tests the draft and key.
    void test();

Q_SIGNALS:
    void changed();

private:
    void load(const APIPreset& preset);
    void setReport(std::optional<CustomAPITestReport> report);
    void setSaveError(std::optional<QString> error);
    void setPresetActionFailure(std::optional<QString> cause, const QString& message = kSaveFailed);
    void setTesting(bool testing);
    void finishTest(const TranslationResult& result, const LLMConnectionSnapshot& snapshot,
                    Nanoseconds started);
    [[nodiscard]] LLMConnectionSnapshot snapshotOf(const APIPreset& preset) const;
    [[nodiscard]] static QCoro::Task<void> runTest(QPointer<CustomAPIEditor> editor,
                                                   TestTranslation testTranslation,
                                                   LLMConnectionSnapshot snapshot, qint64 generation,
                                                   Nanoseconds started, std::stop_token stop);

    PresetStore& m_store;
    TestTranslation m_testTranslation;
    CustomAPIEditorPrompts& m_prompts;
    Clock& m_clock;

    std::optional<APIPreset> m_draft;
    QString m_apiKey;
    bool m_testing = false;
    bool m_editing = false;
    std::optional<CustomAPITestReport> m_report;
    std::optional<QString> m_saveError;
    std::optional<QString> m_presetActionFailure;
    QString m_presetActionMessage = kSaveFailed;

    std::optional<APIPreset> m_original;
    std::optional<APIPreset> m_blank; // the last new draft as created
    QString m_originalKey;
    bool m_keyUnavailable = false;
    qint64 m_generation = 0;
    TaskHandle<void> m_testTask;
};

} // namespace quill
