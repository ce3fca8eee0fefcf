/*
 * Builds the settings page as one column of four groups and keeps it in step with the view model.
 * Data runs in a loop: a control's signal calls a model setter, the model's stateChanged runs
 * sync(), and sync() writes the state back into the controls. What lies outside the model, such as
 * the links and the diagnostics export, goes out through callbacks that may be empty. The rows of
 * the editable settings are recorded in a map as they are added, so that a refused save can be
 * reported right beneath the row it belongs to.
 */
#include "ui/preferences/SettingsSectionView.h"

#include "ui/about/AboutLinks.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/ScrollReveal.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/SettingsSectionHeader.h"
#include "ui/kit/SmallPillToggle.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TextLinkButton.h"
#include "ui/preferences/CapsuleButton.h"
#include "ui/preferences/InlineFeedbackField.h"
#include "ui/preferences/PreferencesMetrics.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/SettingsDropdown.h"
#include "ui/preferences/SettingsSectionChoices.h"
#include "ui/preferences/ShortcutTile.h"
#include "ui/preferences/ThemedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quill {

namespace m = preferences_metrics;
namespace choices = settings_choices;

namespace {

ThemedText* rowTitle(const QString& text) {
    return new ThemedText(text, fonts::brand(m::kRowTitleSize), system_colors::kPrimaryLabel);
}

// A title over its subtitle; a wrapping subtitle takes its full height.
QWidget* titledLabel(const QString& title, const QString& subtitle, bool wraps) {
    auto* label = new QWidget;
    auto* stack = new QVBoxLayout(label);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(m::kRowSubtitleSpacing);
    stack->addWidget(rowTitle(title));
    stack->addWidget(new ThemedText(subtitle, fonts::brand(m::kRowSubtitleSize),
                                    system_colors::kTertiaryLabel, 1.0, wraps));
    if (wraps) {
        // Claims the spare width of the row, so that the text wraps no earlier than it has to.
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    return label;
}

QVBoxLayout* group(QVBoxLayout* section) {
    auto* box = new QVBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    // Rows and hairlines touch each other inside a group; the gap between groups comes from the
    // section layout's own spacing.
    box->setSpacing(0);
    section->addLayout(box);
    return box;
}

} // namespace

// The model is kept by reference and must outlive the view. The order inside matters: the controls
// are created first, then placed in rows, then connected, and the closing sync() needs all of them
// to exist.
SettingsSectionView::SettingsSectionView(PreferencesViewModel& model, ShortcutRecordingTap* tap, Clock& clock,
                                         Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_actions(std::move(actions)) {
    auto* section = new QVBoxLayout(this);
    section->setContentsMargins(m::kSectionHorizontalPadding, m::kSectionVerticalPadding,
                                m::kSectionHorizontalPadding, m::kSectionVerticalPadding);
    section->setSpacing(m::kGroupSpacing);

    // Group 1.
    ShortcutTile::Callbacks tileCallbacks;
    // The model's flag is set before the owner is told, so code run by the callback already sees
    // the recording as on. sync() reads the same flag to leave the tile alone meanwhile.
    tileCallbacks.onStartRecording = [this] {
        m_model.setRecordingHotkey(true);
        if (m_actions.onHotkeyRecordingChanged) {
            m_actions.onHotkeyRecordingChanged(true);
        }
    };
    tileCallbacks.onStopRecording = [this] {
        m_model.setRecordingHotkey(false);
        if (m_actions.onHotkeyRecordingChanged) {
            m_actions.onHotkeyRecordingChanged(false);
        }
    };
    tileCallbacks.onCommit = [this](const HotKeyConfig& hotkey) { m_model.commitHotkey(hotkey); };
    // Copied from the member, because the actions parameter has already been moved from in the
    // initializer list.
    tileCallbacks.showToast = m_actions.showToast;
    m_tile = new ShortcutTile(model.state().hotkey, tap, clock, std::move(tileCallbacks));
    m_proofread = new SmallPillToggle(clock);
    m_proofread->setAccessibleName(QStringLiteral("语法纠正"));
    m_appearance = new SettingsDropdown(choices::appearanceEntries(), clock);
    m_dock = new SmallPillToggle(clock);
    m_dock->setAccessibleName(QStringLiteral("在任务栏中显示"));
    m_inputScheme = new SettingsDropdown(choices::inputSchemeEntries(), clock);

    auto* first = group(section);
    // Adds a row to its group and remembers both under the control's key. syncSaveFailure() needs
    // the layout as well as the widget, since it inserts its line by position in that layout.
    const auto place = [this](QVBoxLayout* box, Control control, QWidget* row) {
        m_rows.insert_or_assign(control, std::pair{box, row});
        box->addWidget(row);
    };
    place(first, Control::hotkey, new SettingsRow(rowTitle(QStringLiteral("选区翻译")), m_tile));
    first->addWidget(new Hairline(m::kRowHairlineInset));
    place(first, Control::proofread, new SettingsRow(rowTitle(QStringLiteral("语法纠正")), m_proofread));
    first->addWidget(new Hairline(m::kRowHairlineInset));
    place(first, Control::appearance, new SettingsRow(rowTitle(QStringLiteral("外观")), m_appearance));
    first->addWidget(new Hairline(m::kRowHairlineInset));
    place(first, Control::dock,
          new SettingsRow(titledLabel(QStringLiteral("在任务栏中显示"),
                                      QStringLiteral("关闭后，Quillorane 仍会在系统托盘运行。"), false),
                          m_dock));
    first->addWidget(new Hairline(m::kRowHairlineInset));
    place(first, Control::inputScheme, new SettingsRow(rowTitle(QStringLiteral("输入方案")), m_inputScheme));

    // Group 2, the lab.
    m_customFeedback = new SmallPillToggle(clock);
    m_customFeedback->setAccessibleName(QStringLiteral("自定义状态反馈"));
    m_englishPreference = new SettingsDropdown(choices::englishPreferenceEntries(), clock);
    m_spaceGesture = new SettingsDropdown(choices::spaceGestureEntries(), clock);
    m_anyInputSource = new SmallPillToggle(clock);
    m_anyInputSource->setAccessibleName(QStringLiteral("所有输入法均可触发"));
    // The setter's result is returned to the field, so the model has a say in what becomes of the
    // typed text.
    m_loadingField = new InlineFeedbackField(
        QStringLiteral("加载中"), QStringLiteral("(•ᴗ•).."),
        [this](const QString& typed) { return m_model.setCustomInlineLoadingText(typed); });
    m_successField =
        new InlineFeedbackField(QStringLiteral("成功"), QStringLiteral("✓"), [this](const QString& typed) {
            return m_model.setCustomInlineSuccessText(typed);
        });
    m_feedbackFields = new QWidget;
    auto* fieldsRow = new QHBoxLayout(m_feedbackFields);
    fieldsRow->setContentsMargins(4, 14, 4, 14);
    fieldsRow->setSpacing(m::kFeedbackRowSpacing);
    // Equal stretch factors share the width evenly between the two fields.
    fieldsRow->addWidget(m_loadingField, 1);
    fieldsRow->addWidget(m_successField, 1);

    auto* lab = group(section);
    lab->addWidget(new SettingsSectionHeader(QStringLiteral("实验室")));
    place(lab, Control::customFeedback,
          new SettingsRow(rowTitle(QStringLiteral("自定义状态反馈")), m_customFeedback));
    // Kept in a member because it is hidden together with the fields beneath it. If it stayed
    // visible, it would meet the next hairline with nothing between them.
    m_feedbackHairline = new Hairline(m::kRowHairlineInset);
    lab->addWidget(m_feedbackHairline);
    place(lab, Control::loadingText, m_feedbackFields);
    // Both texts live in one row widget, so a failure to save either is told under the same row.
    // The map is written directly here, as place() would add the widget to the layout a second
    // time.
    m_rows.insert_or_assign(Control::successText, std::pair{lab, m_feedbackFields});
    lab->addWidget(new Hairline(m::kRowHairlineInset));
    place(lab, Control::englishPreference,
          new SettingsRow(rowTitle(QStringLiteral("英文表达偏好")), m_englishPreference));
    lab->addWidget(new Hairline(m::kRowHairlineInset));
    place(lab, Control::spaceGesture, new SettingsRow(rowTitle(QStringLiteral("空格手势")), m_spaceGesture));
    lab->addWidget(new Hairline(m::kRowHairlineInset));
    place(
        lab, Control::anyInputSource,
        new SettingsRow(
            titledLabel(QStringLiteral("所有输入法均可触发"),
                        QStringLiteral("默认仅英文输入法双击空格触发；开启后，中文等输入法也可触发。"), true),
            m_anyInputSource));

    // Group 3.
    m_export = new CapsuleButton(QStringLiteral("导出"), clock);
    auto* third = group(section);
    third->addWidget(new SettingsRow(rowTitle(QStringLiteral("导出诊断包")), m_export));

    // Group 4, the links.
    auto* links = new QHBoxLayout;
    // A link button keeps kRingRoom free around its text, which is taken off the padding here so
    // that the text itself sits at the intended distance.
    links->setContentsMargins(0, m::kLinksTopPadding - TextLinkButton::kRingRoom, 0, 0);
    links->setSpacing(0);
    links->addStretch(1);
    const auto addLink = [&](const QString& title, std::function<void()> action, bool last) {
        auto* link =
            new TextLinkButton(title, fonts::brand(m::kLinkSize), system_colors::kSecondaryLabel, clock);
        connect(link, &QAbstractButton::clicked, this, std::move(action));
        links->addWidget(link);
        if (!last) {
            // Two neighbouring links each bring their own ring room to the gap, hence the factor
            // of 2. With a link spacing of 20 and a ring room of 3, say, the spacer would be 14.
            // The last link gets no spacer, which would push the row off centre between its two
            // stretches.
            links->addSpacing(m::kLinkSpacing - 2 * TextLinkButton::kRingRoom);
        }
    };
    addLink(
        QStringLiteral("关于"),
        [this] {
            if (m_actions.showAbout) {
                m_actions.showAbout();
            }
        },
        false);
    // Makes the click handler for one address. The URL is captured by value because the handler
    // lives on after the constructor returns; an invalid URL makes the click do nothing.
    const auto open = [this](QUrl url) {
        return [this, url] {
            if (m_actions.openUrl && url.isValid()) {
                m_actions.openUrl(url);
            }
        };
    };
    addLink(QStringLiteral("用户协议"), open(about_links::terms()), false);
    addLink(QStringLiteral("隐私政策"), open(about_links::privacy()), false);
    addLink(QStringLiteral("官网"), open(about_links::site()), true);
    links->addStretch(1);
    section->addLayout(links);

    // Told under the row of the change that was not saved; the cause is in the log and the tooltip.
    m_saveFailure = new ThemedText(PreferencesViewModel::kSaveFailed, fonts::brand(m::kRowSubtitleSize),
                                   system_colors::kSecondaryLabel, 1.0, true, this);
    m_saveFailure->setAccessibleName(PreferencesViewModel::kSaveFailed);
    // The line has the view as its parent but sits in no layout yet; syncSaveFailure() puts it
    // into a group when a failure is first shown.
    m_saveFailure->hide();

    // Edits go to the model; the model's state comes back to the controls.
    connect(m_proofread, &QAbstractButton::clicked, this,
            [this](bool on) { m_model.setProofreadAfterTranslation(on); });
    // The toggles are connected through clicked, which Qt emits for a user's click but not for
    // setChecked(). sync() can therefore set them without sending the value back to the model as a
    // new edit.
    connect(m_dock, &QAbstractButton::clicked, this, [this](bool on) { m_model.setShowInDock(on); });
    connect(m_customFeedback, &QAbstractButton::clicked, this,
            [this](bool on) { m_model.setCustomInlineFeedbackEnabled(on); });
    connect(m_anyInputSource, &QAbstractButton::clicked, this,
            [this](bool on) { m_model.setDoubleSpaceAnyInputSource(on); });
    // The index counts in the order in which the entries were built, so 0 is system and 2 is dark.
    // at() throws for an index outside the array, and a negative one becomes a huge std::size_t
    // and is caught the same way.
    connect(m_appearance, &SettingsDropdown::chosen, this, [this](int index) {
        m_model.setAppearanceMode(choices::kAppearanceModes.at(static_cast<std::size_t>(index)));
    });
    connect(m_inputScheme, &SettingsDropdown::chosen, this,
            [this](int index) { m_model.setShuangpin(index == 1); });
    // The menu's entries were built once, in the constructor, from this same list. The index finds
    // the right mode as long as the list still has the same modes in the same order.
    connect(m_englishPreference, &SettingsDropdown::chosen, this, [this](int index) {
        m_model.setEnglishExpressionPreferenceMode(
            availableEnglishExpressionPreferenceModes().at(static_cast<std::size_t>(index)));
    });
    connect(m_spaceGesture, &SettingsDropdown::chosen, this, [this](int index) {
        m_model.setSpaceGestureMode(choices::kSpaceGestureModes.at(static_cast<std::size_t>(index)));
    });
    connect(m_export, &QAbstractButton::clicked, this, [this] {
        if (m_actions.exportDiagnostics) {
            m_actions.exportDiagnostics();
        }
    });
    connect(&m_model, &PreferencesViewModel::stateChanged, this, &SettingsSectionView::sync);
    // The line goes under the row, which may sit at the window's lower edge: it is scrolled into sight.
    connect(&m_model, &PreferencesViewModel::saveRefused, this,
            [this] { scroll_reveal::revealSoon(*m_saveFailure, m::kGroupSpacing); });
    // Fills the controls for the first time; without it they would show no state until the model's
    // first change.
    sync();
}

// Copies the whole state to the controls on every change rather than tracking which setting moved,
// so it has to be harmless to run again with the same values.
void SettingsSectionView::sync() {
    const auto& state = m_model.state();
    // A change to some other setting can arrive in the middle of a recording, and must not hand
    // the tile a hot key while the user is choosing a new one.
    if (!m_model.isRecordingHotkey()) {
        m_tile->setHotkey(state.hotkey);
    }
    m_proofread->setChecked(state.proofreadAfterTranslation);
    m_dock->setChecked(state.showInDock);
    m_customFeedback->setChecked(state.customInlineFeedbackEnabled);
    m_anyInputSource->setChecked(state.doubleSpaceAnyInputSource);
    m_appearance->setLabel(choices::appearanceTitle(state.appearanceMode));
    m_inputScheme->setLabel(choices::inputSchemeTitle(state.shuangpin));
    m_englishPreference->setLabel(choices::englishPreferenceTitle(state.englishExpressionPreferenceMode));
    // The closed menu takes the plain title, without the recommendation mark that its open entry
    // carries.
    m_spaceGesture->setLabel(choices::spaceGestureTitle(state.spaceGestureMode));
    m_loadingField->setText(state.customInlineLoadingText);
    m_successField->setText(state.customInlineSuccessText);
    m_feedbackHairline->setVisible(state.customInlineFeedbackEnabled);
    m_feedbackFields->setVisible(state.customInlineFeedbackEnabled);
    syncSaveFailure();
}

// Moves the single failure line to the row named by the model's current failure, or hides it. The
// line is reused, so a later failure takes it away from the earlier row.
void SettingsSectionView::syncSaveFailure() {
    const auto& failure = m_model.saveFailure();
    const auto row = failure ? m_rows.find(failure->control) : m_rows.end();
    // Covers both no failure and a failure whose control has no recorded row. The line keeps its
    // place in the layout while hidden, and m_saveFailureBox goes on naming that layout.
    if (row == m_rows.end()) {
        m_saveFailure->hide();
        return;
    }
    const auto& [box, widget] = row->second;
    // Skips the move when the line already follows its row. indexOf() gives -1 for a widget that
    // is not in the layout, which never equals a row's index plus one.
    if (m_saveFailureBox != box || box->indexOf(widget) + 1 != box->indexOf(m_saveFailure)) {
        if (m_saveFailureBox) {
            m_saveFailureBox->removeWidget(m_saveFailure);
        }
        // The row's index is asked for again because removing the line may have shifted it. With
        // the line under the proofread row at index 3, the appearance row is at 5; after the
        // removal it is at 4, so the line goes in at 5, above the next hairline.
        box->insertWidget(box->indexOf(widget) + 1, m_saveFailure);
        m_saveFailureBox = box;
    }
    m_saveFailure->setToolTip(failure->cause);
    m_saveFailure->show();
}

} // namespace quill
