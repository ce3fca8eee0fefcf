/*
 * Shows the store's presets as a strip of pills and the editor's draft as a form below. Input goes
 * straight to the editor, and the change signals of editor and store lead to refresh(), which
 * brings the whole page in line: state tied to the draft first, then the test report, the pills,
 * the form and the strip's scroll position. The form's widgets are built once and updated, while
 * the pills are rebuilt when what they show differs. State that belongs to the page, such as the
 * revealed key and the success flash, calls refreshForm() directly.
 */
#include "ui/apieditor/CustomAPISettingsView.h"

#include "presets/CustomAPIEditor.h"
#include "presets/PresetStore.h"
#include "ui/apieditor/CustomAPIConfigurationPill.h"
#include "ui/apieditor/CustomAPIEditorMetrics.h"
#include "ui/apieditor/CustomAPIFailureReport.h"
#include "ui/apieditor/CustomAPIFormRow.h"
#include "ui/apieditor/CustomAPIOutsideClickFocusReset.h"
#include "ui/apieditor/CustomAPISingleLineField.h"
#include "ui/apieditor/CustomAPITestButton.h"
#include "ui/kit/FadeTransition.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/LineSymbol.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/ScrollReveal.h"
#include "ui/kit/SettingsSectionHeader.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemedLabel.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace quill {

namespace m = custom_api_metrics;

namespace {

// The three field titles are also the fields' identities: m_focusedField holds one of them and is
// compared with these constants, so they have to stay distinct.
const QString kBaseTitle = QStringLiteral("Base URL");
const QString kModelTitle = QStringLiteral("模型 ID");
const QString kKeyTitle = QStringLiteral("API Key");
const QString kProviderTitle = QStringLiteral("接口格式");
// Each pill carries its preset's id under this property, which lets a rebuild tell which presets
// had a pill before.
const char* const kPillIdProperty = "quill.presetId";

// The title is a UTF-16 literal so that the table can be constexpr; it becomes a QString where it
// is used.
struct ProviderChoice {
    LLMProvider provider;
    const char16_t* title;
};
// The order is that of the menu, and the first entry is also the fallback of providerTitle().
constexpr std::array<ProviderChoice, 3> kProviderChoices{{
    {LLMProvider::openai, u"OpenAI 兼容"},
    {LLMProvider::anthropic, u"Anthropic"},
    {LLMProvider::gemini, u"Google Gemini"},
}};

QString providerTitle(LLMProvider provider) {
    for (const auto& choice : kProviderChoices) {
        if (choice.provider == provider) {
            return QString::fromUtf16(choice.title);
        }
    }
    return QString::fromUtf16(kProviderChoices.front().title);
}

QColor primary() {
    return theme::resolve(system_colors::kPrimaryLabel);
}

QColor secondary() {
    return theme::resolve(system_colors::kSecondaryLabel);
}

QColor tertiary() {
    return theme::resolve(system_colors::kTertiaryLabel);
}

/// A symbol centred in `bounds`, `size` points square.
void paintSymbol(QPainter& painter, const QRectF& bounds, const QString& name, double size,
                 const QColor& colour) {
    // In bounds of 26 by 26 a symbol of size 12 starts at 13 - 6 = 7 on both axes.
    const QRectF box(bounds.center().x() - size / 2.0, bounds.center().y() - size / 2.0, size, size);
    line_symbol::paint(painter, box, name, colour);
}

QWidget* spacerWidget(int height) {
    auto* spacer = new QWidget;
    spacer->setFixedHeight(height);
    return spacer;
}

} // namespace

// Editor, store and clock are kept by reference and have to outlive the page. The final refresh()
// touches the strip, the form and both labels, so it comes after all of them are built.
CustomAPISettingsView::CustomAPISettingsView(CustomAPIEditor& editor, PresetStore& store, Clock& clock,
                                             QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_store(store)
    , m_clock(clock)
    , m_pillScrollAnimation(clock) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(m::kPageSpacing);
    buildHeader(*page);

    m_pillScroll = new QScrollArea;
    m_pillScroll->setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still hold the strip's range and position: scrollToPill() reads and
    // moves the horizontal one.
    m_pillScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pillScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pillScroll->setWidgetResizable(true);
    m_pillScroll->setFocusPolicy(Qt::NoFocus); // the pills are the stops, not the strip holding them
    m_pillScroll->viewport()->setAutoFillBackground(false);
    m_pillHost = new QWidget;
    m_pillHost->setAutoFillBackground(false);
    m_pillLayout = new QHBoxLayout(m_pillHost);
    m_pillLayout->setContentsMargins(0, 0, 0, 0);
    m_pillLayout->setSpacing(m::kPillSpacing);
    // The stretch stays last and holds the pills to the left; refreshPills() inserts in front of
    // it.
    m_pillLayout->addStretch(1);
    m_pillScroll->setWidget(m_pillHost);
    page->addWidget(m_pillScroll);
    // A use or deletion from a pill's menu that the settings file did not take is told under the pills;
    // the cause is in the tooltip.
    m_presetActionFailure = new ThemedLabel(CustomAPIEditor::kSaveFailed, fonts::brand(m::kMessageFontSize),
                                            system_colors::kSecondaryLabel);
    m_presetActionFailure->setWordWrap(true);
    m_presetActionFailure->hide();
    page->addWidget(m_presetActionFailure);

    buildForm();
    page->addWidget(m_form);
    m_formFade = new FadeTransition(*m_form, m_clock, m::kPageAnimationSeconds, motion::kEaseInOut, false);
    // The animation runs in doubles and the bar takes whole points, so each frame is rounded to
    // the nearest one: 41.6 becomes 42.
    m_pillScrollAnimation.setOnFrame([this](double value) {
        m_pillScroll->horizontalScrollBar()->setValue(static_cast<int>(std::lround(value)));
    });

    m_empty = new ThemedLabel(QStringLiteral("添加自己的 API 服务"), fonts::brand(m::kEmptyFontSize),
                              system_colors::kSecondaryLabel);
    m_empty->setContentsMargins(0, m::kEmptyVerticalPadding, 0, m::kEmptyVerticalPadding);
    page->addWidget(m_empty);
    page->addStretch(1);

    // The page becomes its parent and deletes it, so no pointer is kept.
    new CustomAPIOutsideClickFocusReset(*this);
    // Connected ahead of the handler that reveals a refusal: Qt calls slots in the order of
    // connection, so the message already has its text and is visible when it is scrolled to.
    connect(&m_editor, &CustomAPIEditor::changed, this, &CustomAPISettingsView::refresh);
    // A refusal shows below the buttons, which may be below the window's edge, whatever led to it (this
    // page's buttons, or the question about unsaved changes when the user leaves): it is brought into sight
    // once the form has made room for it.
    connect(&m_editor, &CustomAPIEditor::changed, this, [this] {
        if (m_editor.saveError()) {
            scroll_reveal::revealSoon(*m_message, m::kMessageTopPadding);
        }
    });
    connect(&m_store, &PresetStore::presetsChanged, this, &CustomAPISettingsView::refresh);
    connect(&m_store, &PresetStore::activeIdChanged, this, &CustomAPISettingsView::refresh);
    refresh();
}

CustomAPISettingsView::~CustomAPISettingsView() = default;

void CustomAPISettingsView::buildHeader(QVBoxLayout& page) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new SettingsSectionHeader(QStringLiteral("自定义配置")), 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* add = new PaintedButton(
        [](QPainter& painter, const QRectF& bounds, const auto& adjust) {
            paintSymbol(painter, bounds, QStringLiteral("plus"), m::kNewButtonSymbol, adjust(primary()));
        },
        QSize(m::kNewButtonSize, m::kNewButtonSize), PressStyle::refined, m_clock);
    add->setToolTip(QStringLiteral("新建配置"));
    add->setAccessibleName(QStringLiteral("新建配置"));
    // The button does not add a pill itself; refresh() finds the new draft in the editor and
    // visiblePresets() puts it in the row.
    connect(add, &QAbstractButton::clicked, this, [this] { m_editor.create(); });
    header->addWidget(add, 0, Qt::AlignVCenter);
    page.addLayout(header);
}

// Creates the form's widgets once, without values; refreshForm() fills them. The painters read the
// editor and the page's flags at paint time, which is why refreshForm() ends by asking the buttons
// to repaint.
void CustomAPISettingsView::buildForm() {
    m_form = new QWidget;
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    auto* providerRow = new CustomAPIFormRow(kProviderTitle, m_clock);
    m_providerButton = new PaintedButton(
        [this](QPainter& painter, const QRectF& bounds, const auto& adjust) {
            // The button can be painted while there is no draft, so the title then falls back to
            // that of LLMProvider::openai.
            const QString title =
                providerTitle(m_editor.draft() ? m_editor.draft()->provider : LLMProvider::openai);
            const QFont font = fonts::brand(m::kFormFontSize);
            painter.setFont(font);
            painter.setPen(adjust(primary()));
            const double width = QFontMetrics(font).horizontalAdvance(title);
            painter.drawText(QRectF(0, 0, width + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             title);
            // The chevron's box starts 4 after the title and is 12 wide, so a title 80 wide ends
            // at 96; refreshForm() gives the button 80 + 18 = 98.
            paintSymbol(painter, QRectF(width + 4, 0, 12, bounds.height()), QStringLiteral("chevron.down"), 8,
                        adjust(secondary()));
        },
        QSize(120, fonts::scaled(m::kFieldHeight)), PressStyle::refined, m_clock);
    m_providerButton->setRingRoom(QMargins(m::kRingRoom, 2, m::kRingRoom, 2));
    m_providerButton->setAccessibleName(kProviderTitle);
    connect(m_providerButton, &QAbstractButton::clicked, this, &CustomAPISettingsView::chooseProvider);
    providerRow->content().addWidget(m_providerButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    providerRow->content().addStretch(1);
    form->addWidget(providerRow);
    form->addWidget(new Hairline(m::kFormHairlineInset));

    // Takes the row and the field by reference to the member pointers, which it sets, so one
    // recipe serves all three fields.
    const auto makeField = [this](CustomAPIFormRow*& row, CustomAPISingleLineField*& field,
                                  const QString& title, bool secure, bool systemFont) {
        row = new CustomAPIFormRow(title, m_clock);
        field = new CustomAPISingleLineField(secure, systemFont);
        field->setAccessibleName(title);
        // Losing the focus clears the record only if it still names this field. Should the next
        // field report its focus first, its title is not wiped by the one left behind. The title
        // is captured by value because the callback outlives this call.
        field->setOnFocus([this, title](bool focused) {
            if (focused) {
                setFocusedField(title);
            } else if (m_focusedField == title) {
                setFocusedField(std::nullopt);
            }
        });
        row->content().addWidget(field, 1, Qt::AlignVCenter);
    };
    makeField(m_baseRow, m_baseField, kBaseTitle, false, false);
    connect(m_baseField, &CustomAPISingleLineField::textCleaned, this,
            [this](const QString& text) { m_editor.update([&text](APIPreset& p) { p.baseURL = text; }); });
    form->addWidget(m_baseRow);
    form->addWidget(new Hairline(m::kFormHairlineInset));

    makeField(m_modelRow, m_modelField, kModelTitle, false, false);
    connect(m_modelField, &CustomAPISingleLineField::textCleaned, this,
            [this](const QString& text) { m_editor.update([&text](APIPreset& p) { p.modelName = text; }); });
    form->addWidget(m_modelRow);
    form->addWidget(new Hairline(m::kFormHairlineInset));

    makeField(m_keyRow, m_keyField, kKeyTitle, true, true);
    // The key goes through updateKey() and comes back through apiKey(), apart from the draft's
    // fields that update() changes.
    connect(m_keyField, &CustomAPISingleLineField::textCleaned, this,
            [this](const QString& text) { m_editor.updateKey(text); });
    m_eyeButton = new PaintedButton(
        [this](QPainter& painter, const QRectF& bounds, const auto& adjust) {
            paintSymbol(painter, bounds, m_showKey ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
                        m::kEyeSymbol, adjust(tertiary()));
        },
        QSize(22, fonts::scaled(m::kFieldHeight)), PressStyle::refined, m_clock);
    connect(m_eyeButton, &QAbstractButton::clicked, this, [this] { setShowKey(!m_showKey); });
    m_keyRow->content().addWidget(m_eyeButton, 0, Qt::AlignVCenter);
    form->addWidget(m_keyRow);

    // Buttons row.
    auto* buttons = new QHBoxLayout;
    // The test button's caption stays in line with the rows above; its ring room takes the padding.
    buttons->setContentsMargins(m::kRowHorizontalPadding - m::kRingRoom, m::kButtonsTopPadding,
                                m::kRowHorizontalPadding, 0);
    buttons->setSpacing(m::kButtonsSpacing);
    m_test = new CustomAPITestButton(m_clock);
    m_testButton = &m_test->button();
    // One button starts and stops the test: what a click does depends on whether a test is running
    // at that moment.
    connect(m_testButton, &QAbstractButton::clicked, this, [this] {
        if (m_editor.testing()) {
            m_editor.cancelTest();
        } else {
            m_editor.test();
        }
    });
    buttons->addWidget(m_testButton);
    buttons->addStretch(1);
    m_primaryButton = new PaintedButton(
        [this](QPainter& painter, const QRectF& bounds, const auto& adjust) {
            QPainterPath capsule;
            capsule.addRoundedRect(bounds, bounds.height() / 2.0, bounds.height() / 2.0);
            // The member is read when the button paints, after the assignment around this lambda
            // is done. A disabled button is drawn at half strength, its fill at 0.07 * 0.5 =
            // 0.035.
            const double fade = m_primaryButton->isEnabled() ? 1.0 : 0.5;
            painter.fillPath(capsule, adjust(theme::withOpacity(primary(), m::kPrimaryFillOpacity * fade)));
            painter.setFont(fonts::brand(m::kButtonsFontSize));
            painter.setPen(theme::withOpacity(adjust(primary()), fade));
            painter.drawText(bounds, Qt::AlignCenter, primaryCaption());
        },
        QSize(80, fonts::scaled(m::kButtonHeight)), PressStyle::refined, m_clock);
    connect(m_primaryButton, &QAbstractButton::clicked, this, &CustomAPISettingsView::choosePrimary);
    buttons->addWidget(m_primaryButton);
    form->addLayout(buttons);

    m_message = new ThemedLabel(QString(), fonts::brand(m::kMessageFontSize), system_colors::kSecondaryLabel);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(0, m::kMessageTopPadding, 0, 0);
    form->addWidget(m_message);

    m_report = new CustomAPIFailureReport(m_clock);
    form->addWidget(m_report);
    m_reportFade =
        new FadeTransition(*m_report, m_clock, m::kPageAnimationSeconds, motion::kEaseInOut, false);
    form->addWidget(spacerWidget(0));
}

// Runs whenever the page is shown, not just the first time, so the editor is asked for its initial
// selection on each of these occasions.
void CustomAPISettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_editor.openInitialSelection();
}

// An unsaved draft is not in the store, so it is appended at the end. The pills are built in this
// order, and scrollToPill() relies on equal indexes in both lists.
std::vector<APIPreset> CustomAPISettingsView::visiblePresets() const {
    std::vector<APIPreset> presets(m_store.presets().begin(), m_store.presets().end());
    if (m_editor.isNew() && m_editor.draft()) {
        presets.push_back(*m_editor.draft());
    }
    return presets;
}

// A draft that was never saved goes by the fixed new name, whatever its fields hold.
QString CustomAPISettingsView::captionOf(const APIPreset& preset) const {
    if (m_editor.isNew() && m_editor.draft() && m_editor.draft()->id == preset.id) {
        return CustomAPIEditor::kNewName;
    }
    return preset.displayName();
}

QStringList CustomAPISettingsView::pillCaptions() const {
    QStringList captions;
    for (const auto& pill : m_pills) {
        if (pill) {
            captions.append(pill->name());
        }
    }
    return captions;
}

// Safe to call at any change because it compares with what was last shown: m_shownDraftId,
// m_shownEditing, m_reportId and m_pillSignature keep unchanged parts from being reset or rebuilt.
void CustomAPISettingsView::refresh() {
    const std::optional<QString> draftId =
        m_editor.draft() ? std::optional(m_editor.draft()->id) : std::nullopt;
    // Another draft, or opening or closing the form, ends the success flash and the row tint,
    // which belonged to the earlier state.
    if (draftId != m_shownDraftId || m_editor.editing() != m_shownEditing) {
        m_showTestSuccess = false;
        m_flashTimer.reset();
        setFocusedField(std::nullopt);
    }
    // Has to be worked out before the next line overwrites the id it is compared with; the scroll
    // at the end depends on it.
    const bool draftChanged = draftId != m_shownDraftId;
    m_shownDraftId = draftId;
    m_shownEditing = m_editor.editing();
    // Comes after the reset above, so a new report that arrives together with a change of draft
    // can still start its flash.
    onReportChanged();
    refreshPills();
    const auto& actionFailure = m_editor.presetActionFailure();
    const QString& actionMessage = m_editor.presetActionMessage();
    m_presetActionFailure->setText(actionMessage);
    m_presetActionFailure->setVisible(actionFailure.has_value());
    // The tooltip gives the cause only where it differs from the line already on show; with no
    // failure it is cleared.
    m_presetActionFailure->setToolTip(actionFailure != actionMessage ? actionFailure.value_or(QString())
                                                                     : QString());
    refreshForm();
    if (draftChanged && draftId) {
        // Brings the shown preset's pill to the row's trailing edge once the row has its new layout.
        QTimer::singleShot(0, this, [this, id = *draftId] { scrollToPill(id); });
    }
}

// Runs from the event loop after a refresh, when the draft or the pills may have changed again. An
// id that is no longer found scrolls nothing.
void CustomAPISettingsView::scrollToPill(const QString& id) {
    const auto presets = visiblePresets();
    // Bounded by both lists, since the presets are read anew while the pills date from the last
    // rebuild.
    for (std::size_t i = 0; i < presets.size() && i < m_pills.size(); ++i) {
        if (presets[i].id != id || !m_pills[i]) {
            continue;
        }
        QScrollBar& bar = *m_pillScroll->horizontalScrollBar();
        // right() is the last point inside the pill, so 1 is added to get its edge. A pill at 300
        // and 100 wide ends at 400, and a viewport of 360 then needs a scroll of 40. A pill at 0
        // would give -260, which the clamp turns into the bar's minimum.
        const int trailing = m_pills[i]->geometry().right() + 1 - m_pillScroll->viewport()->width();
        const int target = std::clamp(trailing, bar.minimum(), bar.maximum());
        const bool still = !isVisible() || MotionPreferences::shared().reduceMotion();
        // Starts from where the bar is now, since it may have moved since the last animation
        // ended.
        m_pillScrollAnimation.jumpTo(bar.value());
        m_pillScrollAnimation.animateTo(target, still ? 0.0 : m::kPageAnimationSeconds, motion::kEaseInOut);
        return;
    }
}

// Replaces all pills when the id, caption, active or editing state of one of them differs, or
// their order or number does; a pill cannot be updated in place.
void CustomAPISettingsView::refreshPills() {
    const auto presets = visiblePresets();
    QStringList signature;
    for (const auto& preset : presets) {
        const bool active = m_store.activeId() == preset.id;
        const bool editing = m_editor.editing() && m_editor.draft() && m_editor.draft()->id == preset.id;
        // An entry is id, caption and two digits on separate lines: an active preset that is not
        // being edited ends in "10".
        signature.append(preset.id + QLatin1Char('\n') + captionOf(preset) + QLatin1Char('\n') +
                         QString::number(int(active)) + QString::number(int(editing)));
    }
    m_pillScroll->setVisible(!presets.empty());
    // Leaving here keeps the present widgets, and with them their hover, focus and running
    // animations.
    if (signature == m_pillSignature) {
        return;
    }
    // Collected before the old pills go, to tell a preset that joins the row from one whose pill
    // is merely rebuilt.
    QSet<QString> shownIds;
    for (const auto& pill : m_pills) {
        if (pill) {
            shownIds.insert(pill->property(kPillIdProperty).toString());
        }
    }
    // Has to be read before the signature is replaced. The first fill and changes on a hidden page
    // appear without a fade.
    const bool fadeNewPills = isVisible() && !m_pillSignature.isEmpty();
    m_pillSignature = signature;
    for (auto& pill : m_pills) {
        if (pill) {
            // A pill may be running the very click that led here.
            pill->hide();
            pill->deleteLater();
        }
    }
    m_pills.clear();
    int height = 0;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const APIPreset& preset = presets[i];
        const bool active = m_store.activeId() == preset.id;
        const bool editing = m_editor.editing() && m_editor.draft() && m_editor.draft()->id == preset.id;
        auto* pill = new CustomAPIConfigurationPill(captionOf(preset), active, editing, m_clock);
        // The handler keeps its own copy of the preset, because the list it comes from ends with
        // this method.
        connect(pill, &QAbstractButton::clicked, this, [this, preset] { pressPill(preset); });
        // An unsaved draft gets no menu, since the menu's actions are for presets in the store.
        const bool stored = std::any_of(m_store.presets().begin(), m_store.presets().end(),
                                        [&preset](const APIPreset& p) { return p.id == preset.id; });
        if (stored) {
            pill->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(
                pill, &QWidget::customContextMenuRequested, this,
                [this, preset, pill](const QPoint& pos) { showPillMenu(preset, pill->mapToGlobal(pos)); });
        }
        pill->setProperty(kPillIdProperty, preset.id);
        // The old pills, hidden and waiting for deletion, are still in the layout; inserting at i
        // puts the new ones ahead of them and of the stretch.
        m_pillLayout->insertWidget(static_cast<int>(i), pill);
        if (fadeNewPills && !shownIds.contains(preset.id)) {
            // A pill that joins the row (the new draft's) fades in.
            auto* fade =
                new FadeTransition(*pill, m_clock, m::kPageAnimationSeconds, motion::kEaseInOut, false);
            fade->setShown(true);
        }
        m_pills.emplace_back(pill);
        height = std::max(height, pill->sizeHint().height());
    }
    // The strip is as high as its tallest pill, and 0 high when there are none.
    m_pillScroll->setFixedHeight(height);
}

// select() may leave another draft in place, so editing begins only when the draft really is this
// preset afterwards.
void CustomAPISettingsView::pressPill(const APIPreset& preset) {
    m_editor.select(preset);
    if (m_editor.draft() && m_editor.draft()->id == preset.id) {
        m_editor.beginEditing();
    }
}

void CustomAPISettingsView::showPillMenu(const APIPreset& preset, const QPoint& globalPos) {
    QMenu menu(this);
    auto* edit = menu.addAction(QStringLiteral("编辑"));
    auto* use = menu.addAction(QStringLiteral("使用已保存配置"));
    auto* rename = menu.addAction(QStringLiteral("重命名"));
    auto* remove = menu.addAction(QStringLiteral("删除"));
    // exec() waits for the choice and returns null when the menu is dismissed, which matches none
    // of the branches.
    const QAction* chosen = menu.exec(globalPos);
    if (chosen == edit) {
        pressPill(preset);
    } else if (chosen == use) {
        (void)m_editor.activateSaved(preset); // a failure is shown by the presets
    } else if (chosen == rename) {
        m_editor.rename(preset);
    } else if (chosen == remove) {
        (void)m_editor.remove(preset);
    }
}

// The menu marks the draft's provider, and a choice is written through the editor like any other
// field. It opens at the button's lower left corner.
void CustomAPISettingsView::chooseProvider() {
    QMenu menu(this);
    menu.setFont(fonts::brand(m::kFormFontSize));
    const LLMProvider current = m_editor.draft() ? m_editor.draft()->provider : LLMProvider::openai;
    for (const auto& choice : kProviderChoices) {
        QAction* action = menu.addAction(QString::fromUtf16(choice.title));
        action->setCheckable(true);
        action->setChecked(choice.provider == current);
        connect(action, &QAction::triggered, this, [this, provider = choice.provider] {
            m_editor.update([provider](APIPreset& p) { p.provider = provider; });
        });
    }
    menu.exec(m_providerButton->mapToGlobal(QPoint(0, m_providerButton->height())));
}

// One button with two jobs: a changed draft is saved, and an unchanged one just closes the form,
// provided confirmLeaving() agrees. The row tint is cleared in both cases.
void CustomAPISettingsView::choosePrimary() {
    setFocusedField(std::nullopt);
    if (m_editor.isDirty()) {
        (void)m_editor.save(true); // a refusal is brought into sight with every other
    } else if (m_editor.confirmLeaving()) {
        m_editor.setEditing(false);
    }
}

QString CustomAPISettingsView::testCaption() const {
    return m_test->look().caption;
}

// Matches the branches of choosePrimary(): nothing to save reads "完成". A changed draft reads "保存"
// if it is the active preset and "保存并使用" if not, as with a new one whose id the store does not
// have as active.
QString CustomAPISettingsView::primaryCaption() const {
    if (!m_editor.isDirty()) {
        return QStringLiteral("完成");
    }
    return m_editor.draft() && m_store.activeId() == m_editor.draft()->id ? QStringLiteral("保存")
                                                                          : QStringLiteral("保存并使用");
}

// isVisibleTo() asks whether the label would show if the page did, so the answer holds while the
// page itself is hidden.
QString CustomAPISettingsView::messageText() const {
    return m_message->isVisibleTo(this) ? m_message->text() : QString();
}

QString CustomAPISettingsView::presetActionFailureText() const {
    return m_presetActionFailure->isVisibleTo(this) ? m_presetActionFailure->text() : QString();
}

QString CustomAPISettingsView::keyFieldDisplay() const {
    return m_keyField->displayText();
}

// Copies the editor's state and the page's flags into the form's widgets. It can run at any time
// after construction and does not change the editor's draft itself.
void CustomAPISettingsView::refreshForm() {
    const auto& draft = m_editor.draft();
    const bool formShown = draft && m_editor.editing();
    m_formFade->setShown(formShown, isVisible());
    // The hint is for a page with nothing on it: a stored preset or an open form hides it.
    m_empty->setVisible(!formShown && m_store.presets().isEmpty());
    // Without a draft the fields keep their last contents, as the form is not shown.
    if (!draft) {
        return;
    }
    m_baseField->setBoundText(draft->baseURL);
    m_modelField->setBoundText(draft->modelName);
    refreshKeyField();
    const auto preview = m_editor.requestPreview();
    m_baseField->setToolTip(preview ? QStringLiteral("POST ") + *preview
                                    : QStringLiteral("填写服务商提供的 Base URL，包含版本前缀"));
    // No message means the draft is valid. An invalid one disables both the test and the primary
    // button.
    const bool valid = !m_editor.validationMessage();
    m_testButton->setEnabled(valid);
    m_primaryButton->setEnabled(valid);
    m_testButton->setToolTip(m_editor.testing() ? QStringLiteral("点击停止测试")
                                                : QStringLiteral("向服务商发送一次测试请求"));
    const auto& report = m_editor.report();
    // The look comes from three facts: a test is running, a success is still being flashed, or the
    // last report is a failure.
    m_test->setLook(
        CustomAPITestButton::lookFor(m_editor.testing(), m_showTestSuccess, report && !report->succeeded),
        isVisible());
    const QFontMetrics buttonMetrics(fonts::brand(m::kButtonsFontSize));
    // The caption changes with the draft, and a painted button is sized from outside, so its width
    // is set anew here: a caption 24 wide gives 2 * 16 + 24 = 56.
    m_primaryButton->setPreferredSize(
        QSize(2 * m::kPrimaryHorizontalPadding + buttonMetrics.horizontalAdvance(primaryCaption()),
              fonts::scaled(m::kButtonHeight)));
    const QFontMetrics formMetrics(fonts::brand(m::kFormFontSize));
    m_providerButton->setPreferredSize(QSize(
        formMetrics.horizontalAdvance(providerTitle(draft->provider)) + 18, fonts::scaled(m::kFieldHeight)));
    m_eyeButton->setToolTip(m_showKey ? QStringLiteral("隐藏密钥") : QStringLiteral("显示密钥"));
    // Painted buttons have no text of their own: their names are what they show or do.
    m_eyeButton->setAccessibleName(m_eyeButton->toolTip());
    m_testButton->setAccessibleName(testCaption());
    m_primaryButton->setAccessibleName(primaryCaption());

    // One line serves three sources in order of weight: a refused save, then an issue noted on the
    // draft, then the validation. The last is held back while the base URL is empty, so a form
    // just opened does not greet the user with a complaint.
    std::optional<QString> message = m_editor.saveError();
    if (!message) {
        message = draft->configurationIssue;
    }
    if (!message && !draft->baseURL.isEmpty()) {
        message = m_editor.validationMessage();
    }
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));

    const bool failed = report && !report->succeeded;
    m_reportFade->setShown(failed, isVisible());
    // The text is replaced only by another failure; otherwise the old one stays in place while the
    // report fades out.
    if (failed) {
        m_report->setReport(report->message, report->details);
    }
    m_baseRow->setFocused(m_focusedField == kBaseTitle);
    m_modelRow->setFocused(m_focusedField == kModelTitle);
    m_keyRow->setFocused(m_focusedField == kKeyTitle);

    m_primaryButton->update();
    m_providerButton->update();
    m_eyeButton->update();
}

void CustomAPISettingsView::refreshKeyField() {
    // A saved key is never shown in full: showing it reveals only its ends, read-only.
    if (m_showKey && m_editor.keyIsSaved()) {
        // Read-only matters here because the field holds the masked text, not the key: an edit of
        // it could reach updateKey() as if it were the key.
        m_keyField->setEchoMode(QLineEdit::Normal);
        m_keyField->setReadOnly(true);
        m_keyField->setBoundText(CustomAPIEditor::maskedKey(m_editor.apiKey()));
        return;
    }
    // Undoes the masked state. A key that is not saved yet stays editable, and the eye switches
    // between plain text and dots.
    m_keyField->setReadOnly(false);
    m_keyField->setEchoMode(m_showKey ? QLineEdit::Normal : QLineEdit::Password);
    m_keyField->setBoundText(m_editor.apiKey());
}

// The flag is the page's own and no editor signal follows it, so the form is refreshed from here.
void CustomAPISettingsView::setShowKey(bool show) {
    if (m_showKey != show) {
        m_showKey = show;
        refreshForm();
    }
}

void CustomAPISettingsView::setDetailsExpanded(bool expanded) {
    m_report->setDetailsExpanded(expanded);
}

// Acts once for each report, told apart by id. Later refreshes with the same report return early,
// so they neither fold details the user opened nor start the flash again. A report that goes away
// counts as a change too.
void CustomAPISettingsView::onReportChanged() {
    const auto& report = m_editor.report();
    const std::optional<QUuid> id = report ? std::optional(report->id) : std::nullopt;
    if (id == m_reportId) {
        return;
    }
    m_reportId = id;
    m_flashTimer.reset();
    m_report->setDetailsExpanded(false);
    m_showTestSuccess = report && report->succeeded;
    if (m_showTestSuccess) {
        // The seconds are a double, so they are cast to the clock's unit: 2.0 becomes
        // 2,000,000,000 nanoseconds.
        m_flashTimer = m_clock.schedule(
            std::chrono::duration_cast<Nanoseconds>(std::chrono::duration<double>(m::kSuccessFlashSeconds)),
            [this] {
                // Only the mark goes; the report itself stays with the editor.
                m_showTestSuccess = false;
                refreshForm();
            });
    }
}

void CustomAPISettingsView::setFocusedField(std::optional<QString> title) {
    if (m_focusedField == title) {
        return;
    }
    m_focusedField = std::move(title);
    // The three rows are built together in buildForm(), so a check of the first one stands for
    // all.
    if (m_baseRow) {
        m_baseRow->setFocused(m_focusedField == kBaseTitle);
        m_modelRow->setFocused(m_focusedField == kModelTitle);
        m_keyRow->setFocused(m_focusedField == kKeyTitle);
    }
}

// A negative index becomes a huge unsigned one and fails the range check: -1 gives null, as does a
// pill that was put in place without a fade.
const FadeTransition* CustomAPISettingsView::pillFade(qsizetype index) const {
    const auto at = static_cast<std::size_t>(index);
    return at < m_pills.size() && m_pills[at] ? m_pills[at]->findChild<FadeTransition*>() : nullptr;
}

} // namespace quill
