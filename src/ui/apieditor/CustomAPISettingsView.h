#pragma once

#include "core/async/Clock.h"
#include "presets/APIPreset.h"
#include "ui/kit/ClockAnimation.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace quill {

class CustomAPIConfigurationPill;
class CustomAPIEditor;
class CustomAPIFailureReport;
class CustomAPIFormRow;
class CustomAPISingleLineField;
class CustomAPITestButton;
class FadeTransition;
class PaintedButton;
class PresetStore;
class ThemedLabel;

/// The custom-API page of the configuration tab: the saved custom presets as a row of pills, the form
/// of the preset being edited (dialect, base URL, model, API key), the connection test and the save
/// button, with the editor's messages under them. Every action goes to the editor; the page keeps only
/// whether the key is shown, the success flash and the focused row. Takes the width its host gives it.
class CustomAPISettingsView final : public QWidget {
    Q_OBJECT
public:
    /// The editor, the store and the clock must outlive the page.
    CustomAPISettingsView(CustomAPIEditor& editor, PresetStore& store, Clock& clock,
                          QWidget* parent = nullptr);
    ~CustomAPISettingsView() override;

    // View state, for tests and screenshots.
    [[nodiscard]] bool showKey() const { return m_showKey; }
    void setShowKey(bool show);
    [[nodiscard]] bool showTestSuccess() const { return m_showTestSuccess; }
    [[nodiscard]] const std::optional<QString>& focusedField() const { return m_focusedField; }
    /// The captions of the pills, in order.
    [[nodiscard]] QStringList pillCaptions() const;
    /// The message line; empty when none is shown.
    [[nodiscard]] QString messageText() const;
    /// The line under the pills telling a use or deletion that was not stored; empty when hidden.
    [[nodiscard]] QString presetActionFailureText() const;
    [[nodiscard]] QString testCaption() const;
    [[nodiscard]] QString primaryCaption() const;
    /// What the key field displays (bullets while masked).
    [[nodiscard]] QString keyFieldDisplay() const;
    void setDetailsExpanded(bool expanded);
    // Motion, for tests.
    [[nodiscard]] const FadeTransition& formFade() const { return *m_formFade; }
    [[nodiscard]] const FadeTransition& reportFade() const { return *m_reportFade; }
    [[nodiscard]] const CustomAPITestButton& testButton() const { return *m_test; }
    [[nodiscard]] const ClockAnimation& pillScroll() const { return m_pillScrollAnimation; }
    /// The fade of the pill at `index` when it joined a shown row; null otherwise.
    [[nodiscard]] const FadeTransition* pillFade(qsizetype index) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout& page);
    void buildForm();
    void refresh();
    void refreshPills();
    void refreshForm();
    void refreshKeyField();
    void onReportChanged();
    void setFocusedField(std::optional<QString> title);
    void pressPill(const APIPreset& preset);
    void showPillMenu(const APIPreset& preset, const QPoint& globalPos);
    void choosePrimary();
    void chooseProvider();
    void scrollToPill(const QString& id);
    [[nodiscard]] std::vector<APIPreset> visiblePresets() const;
    [[nodiscard]] QString captionOf(const APIPreset& preset) const;

    CustomAPIEditor& m_editor;
    PresetStore& m_store;
    Clock& m_clock;

    bool m_showKey = false;
    bool m_showTestSuccess = false;
    std::optional<QString> m_focusedField;
    std::optional<QUuid> m_reportId;
    std::optional<QString> m_shownDraftId;
    bool m_shownEditing = false;
    std::unique_ptr<TimerHandle> m_flashTimer;
    ClockAnimation m_pillScrollAnimation;

    // Widgets, owned through the Qt tree.
    QScrollArea* m_pillScroll = nullptr;
    QWidget* m_pillHost = nullptr;
    QHBoxLayout* m_pillLayout = nullptr;
    std::vector<QPointer<CustomAPIConfigurationPill>> m_pills;
    QStringList m_pillSignature;
    QWidget* m_form = nullptr;
    FadeTransition* m_formFade = nullptr; // owned by the form
    ThemedLabel* m_empty = nullptr;
    PaintedButton* m_providerButton = nullptr;
    CustomAPIFormRow* m_baseRow = nullptr;
    CustomAPIFormRow* m_modelRow = nullptr;
    CustomAPIFormRow* m_keyRow = nullptr;
    CustomAPISingleLineField* m_baseField = nullptr;
    CustomAPISingleLineField* m_modelField = nullptr;
    CustomAPISingleLineField* m_keyField = nullptr;
    PaintedButton* m_eyeButton = nullptr;
    CustomAPITestButton* m_test = nullptr; // owned by its button
    PaintedButton* m_testButton = nullptr;
    PaintedButton* m_primaryButton = nullptr;
    ThemedLabel* m_message = nullptr;
    ThemedLabel* m_presetActionFailure = nullptr;
    CustomAPIFailureReport* m_report = nullptr;
    FadeTransition* m_reportFade = nullptr; // owned by the report
};

} // namespace quill
