#pragma once

#include "core/async/Clock.h"
#include "input/KeyboardInputSource.h"
#include "platform/InputSources.h"
#include "ui/kit/ClockAnimation.h"
#include "ui/tutorial/FirstRunTutorialStage.h"
#include "ui/tutorial/TutorialStageTransition.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace quill {

class FirstRunSpaceKey;
class FirstRunTutorialModel;
class FirstRunTutorialTextField;
class KeyboardInputSourceMonitor;
class TextLinkButton;

/// The first-run tutorial's screen: the compact header with the skip button, then either the
/// input-source gate or the practice field with the on-screen space key. Paints what the model
/// publishes and feeds it the keyboard layout and the gestures. The model (and the monitor, when given)
/// must outlive the view.
class FirstRunTutorialView final : public QWidget {
    Q_OBJECT
public:
    FirstRunTutorialView(FirstRunTutorialModel& model, KeyboardInputSourceMonitor* monitor, Clock& clock,
                         QWidget* parent = nullptr);
    ~FirstRunTutorialView() override;

    [[nodiscard]] FirstRunTutorialTextField* field() const { return m_field; }
    [[nodiscard]] FirstRunSpaceKey* spaceKey() const { return m_spaceKey; }
    [[nodiscard]] TextLinkButton* skipButton() const { return m_skip; }
    /// The change between the gate and the practice content.
    [[nodiscard]] const TutorialStageTransition& stageTransition() const { return m_stage; }
    /// The gate's title and its hint as drawn, line by line.
    [[nodiscard]] QString gateTitle() const;
    [[nodiscard]] QStringList gateHintLines() const;
    /// The gate's left key cap: the source the user switches from.
    [[nodiscard]] const QString& gateFromKey() const { return m_fromKey; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void sync();
    /// The field and the space key follow the practice content's place and opacity.
    void placePractice();
    void paintHeader(QPainter& painter);
    void paintGate(QPainter& painter);
    void noteFromKey(KeyboardInputSource::State state);
    void paintPractice(QPainter& painter);
    [[nodiscard]] QRectF cardRect() const;

    FirstRunTutorialModel& m_model;
    double m_zoom; // the desktop's font over the usual one: the view is drawn this much larger
    QPointer<KeyboardInputSourceMonitor> m_monitor;
    InputSources::EnglishSwitch m_englishSwitch;
    QString m_fromKey = QStringLiteral("中");
    TextLinkButton* m_skip;
    FirstRunTutorialTextField* m_field;
    FirstRunSpaceKey* m_spaceKey;
    ClockAnimation m_gateReady;
    ClockAnimation m_hint;
    ClockAnimation m_underline;
    TutorialStageTransition m_stage;
    QRect m_fieldBase;
    QPoint m_spaceKeyBase;
    bool m_appearing = false;
    std::optional<FirstRunTutorialStage> m_focusedStage;
    int m_lastPulse = 0;
    bool m_appeared = false;
};

} // namespace quill
