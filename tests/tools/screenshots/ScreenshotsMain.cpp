// Renders each view in each of its states, light and dark, to PNG files for a person to look at.
// Usage: quill_screenshots <output folder> [<resources folder>]

#include "core/async/VirtualClock.h"
#include "core/resources/AppResources.h"
#include "diagnostics/Logger.h"
#include "platform/Opener.h"
#include "platform/Relauncher.h"
#include "replacement/ToastController.h"
#include "settings/AppearanceCenter.h"
#include "settings/PermissionManager.h"
#include "ui/about/AboutView.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/SettingsSectionHeader.h"
#include "ui/kit/SmallPillToggle.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TextLinkButton.h"
#include "ui/kit/Theme.h"
#include "ui/menu/AppearanceApplier.h"
#include "ui/menu/BundledFonts.h"
#include "ui/onboarding/PermissionOnboardingModel.h"
#include "ui/onboarding/PermissionOnboardingView.h"
#include "ui/toast/ToastView.h"
#include "ui/tutorial/FirstRunTutorialModel.h"
#include "ui/tutorial/FirstRunTutorialView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QTextStream>
#include <QVBoxLayout>
#include <chrono>
#include <functional>

namespace {

using namespace quill;
using namespace std::chrono_literals;

QString g_outputDir;

// A backdrop like a desktop behind the view, so that shadows and translucency show.
QImage onBackdrop(const QPixmap& view, ColorScheme scheme) {
    QImage image(view.size(), QImage::Format_ARGB32);
    image.setDevicePixelRatio(view.devicePixelRatio());
    image.fill(scheme == ColorScheme::dark ? QColor(43, 45, 49) : QColor(216, 220, 227));
    QPainter painter(&image);
    painter.drawPixmap(0, 0, view);
    return image;
}

void save(const QImage& image, const QString& name) {
    const QString path = QDir(g_outputDir).filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        QTextStream(stderr) << "could not write " << path << '\n';
    }
}

QString suffix() {
    return theme::scheme() == ColorScheme::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
}

ToastContent titleToast(const QString& title, std::optional<QString> subtitle = std::nullopt) {
    ToastContent content;
    content.title = title;
    content.subtitle = std::move(subtitle);
    content.systemImage = ToastController::statusIcon(title);
    content.suppressesTitle = ToastController::iconOnlyStatuses().contains(title);
    content.showsProgress = title == QStringLiteral("翻译中…");
    return content;
}

std::vector<std::pair<QString, ToastContent>> toastStates() {
    std::vector<std::pair<QString, ToastContent>> states;
    states.emplace_back(QStringLiteral("translating"), titleToast(QStringLiteral("翻译中…")));
    states.emplace_back(QStringLiteral("cancelled-icon-only"), titleToast(QStringLiteral("已取消")));
    ToastContent unchanged;
    unchanged.systemImage = QStringLiteral("checkmark");
    unchanged.accessibilityLabel = QStringLiteral("当前句无需修改");
    states.emplace_back(QStringLiteral("unchanged-icon-only"), unchanged);
    ToastContent wideMarker = unchanged;
    wideMarker.statusMarker = QStringLiteral("(=^･ω･^=)");
    states.emplace_back(QStringLiteral("custom-marker-icon-only"), wideMarker);
    states.emplace_back(QStringLiteral("failure"),
                        titleToast(QStringLiteral("网络连接失败"), QStringLiteral("请检查网络后重试")));
    ToastContent abstain = titleToast(QStringLiteral("这段拼音可能有多种意思"),
                                      QStringLiteral("把意思写完整，或改用中文后重试"));
    states.emplace_back(QStringLiteral("abstain"), abstain);
    ToastContent result;
    result.title = QStringLiteral("翻译完成");
    result.systemImage = QStringLiteral("checkmark.circle");
    result.primaryText = QStringLiteral("Could you send me the report by Friday?");
    result.chineseTranslation = QStringLiteral("你能在周五之前把报告发给我吗？");
    states.emplace_back(QStringLiteral("result"), result);
    ToastContent longResult = result;
    longResult.primaryText = QStringLiteral(
        "I wanted to let you know that the quarterly numbers came in higher than expected, and the team "
        "would like "
        "to present them at the next board meeting together with the revised forecast for the coming year.");
    longResult.secondaryText = QStringLiteral("我想告诉你季度数据比预期高，团队希望在下次董事会上连同明年的修"
                                              "订预测一起汇报，请提前准备好相关材料和说明。");
    states.emplace_back(QStringLiteral("result-truncated"), longResult);
    ToastContent diff;
    diff.title = QStringLiteral("修改完成");
    diff.suppressesTitle = true;
    diff.systemImage = QStringLiteral("checkmark.circle");
    diff.diffRuns = QList<TextDiffRun>{
        {QStringLiteral("She "), TextDiffStyle::unchanged},
        {QStringLiteral("go "), TextDiffStyle::deleted},
        {QStringLiteral("goes "), TextDiffStyle::inserted},
        {QStringLiteral("to school every "), TextDiffStyle::unchanged},
        {QStringLiteral("days"), TextDiffStyle::deleted},
        {QStringLiteral("day"), TextDiffStyle::inserted},
        {QStringLiteral("."), TextDiffStyle::unchanged},
    };
    diff.chineseTranslation = QStringLiteral("她每天去上学。");
    states.emplace_back(QStringLiteral("diff"), diff);
    ToastContent copied;
    copied.title = QStringLiteral("已复制");
    copied.systemImage = QStringLiteral("doc.on.doc");
    copied.chineseTranslation = QStringLiteral("译文已复制到剪贴板，可直接粘贴使用");
    copied.stacksStatus = true;
    states.emplace_back(QStringLiteral("stacked-copied"), copied);
    ToastContent stackedPlain;
    stackedPlain.stacksStatus = true;
    stackedPlain.chineseTranslation = QStringLiteral("语法检查完成，无需修改");
    states.emplace_back(QStringLiteral("stacked-icon-only-title"), stackedPlain);
    states.emplace_back(QStringLiteral("suppressed-with-subtitle"),
                        titleToast(QStringLiteral("已取消"), QStringLiteral("不会显示")));
    states.emplace_back(QStringLiteral("update"), titleToast(QStringLiteral("发现新版本 2.1")));
    return states;
}

void renderToasts(VirtualClock& clock) {
    for (const auto& [name, content] : toastStates()) {
        ToastView view(clock);
        view.setContent(content, ToastController::cardWidth(content));
        view.resize(view.fittingSize());
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("toast-") + name + suffix());
    }
    // The pulse at its faint end, and held still with reduced motion.
    ToastView pulsing(clock);
    pulsing.setContent(titleToast(QStringLiteral("翻译中…")), 328);
    pulsing.resize(pulsing.fittingSize());
    clock.advance(550ms);
    save(onBackdrop(pulsing.grab(), theme::scheme()),
         QStringLiteral("toast-translating-pulse-low") + suffix());
    MotionPreferences::shared().setReduceMotion(true);
    save(onBackdrop(pulsing.grab(), theme::scheme()),
         QStringLiteral("toast-translating-reduce-motion") + suffix());
    MotionPreferences::shared().setReduceMotion(false);
}

QLabel* rowLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(fonts::brand(13));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::resolve(system_colors::kPrimaryLabel));
    label->setPalette(palette);
    return label;
}

void renderSettingsControls(VirtualClock& clock) {
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, theme::resolve(system_colors::kWindowBackground));
    panel.setPalette(palette);
    panel.setFixedWidth(420);
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(new SettingsSectionHeader(QStringLiteral("General")));
    auto* on = new SmallPillToggle(clock);
    on->setChecked(true);
    column->addWidget(new SettingsRow(rowLabel(QStringLiteral("Launch at login")), on));
    column->addWidget(new Hairline(4));
    column->addWidget(new SettingsRow(rowLabel(QStringLiteral("实时转换")), new SmallPillToggle(clock)));
    column->addWidget(new Hairline(0));
    auto* disabled = new SmallPillToggle(clock);
    disabled->setEnabled(false);
    column->addWidget(new SettingsRow(rowLabel(QStringLiteral("Show in dock (disabled)")), disabled));
    column->addSpacing(16);
    column->addWidget(new SettingsSectionHeader(QStringLiteral("外观")));
    column->addWidget(
        new SettingsRow(rowLabel(QStringLiteral("Link")),
                        new TextLinkButton(QStringLiteral("用户协议"), fonts::system(10, QFont::Light),
                                           system_colors::kSecondaryLabel, clock)));
    clock.advance(1s);
    panel.adjustSize();
    save(panel.grab().toImage(), QStringLiteral("settings-controls") + suffix());
}

void renderAbout(VirtualClock& clock) {
    AboutView view(AboutDetails::from(
                       QCoreApplication::applicationVersion(), QStringLiteral("1"),
                       QStringLiteral("3f2a9c0d1e4b5a6978c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6")),
                   {}, clock);
    view.adjustSize();
    save(view.grab().toImage(), QStringLiteral("about") + suffix());
}

class NoOpener final : public Opener {
public:
    bool openUrl(const QUrl&) override { return true; }
    bool revealFile(const QString&) override { return true; }
    bool openAccessibilitySettings() override { return true; }
};

class NoRelauncher final : public Relauncher {
public:
    bool relaunch() override { return false; }
};

// The permission content in each context and state.
void renderOnboarding(VirtualClock& clock, Logger& logger) {
    struct Scene {
        const char* name;
        AccessibilityOnboardingContext context;
        bool accessibility;
        bool tap;
        bool pressFirst;
        bool relaunching;
    };
    using C = AccessibilityOnboardingContext;
    const Scene scenes[] = {
        {"needs-authorization", C::initialAuthorization, false, false, false, false},
        {"awaiting-authorization", C::initialAuthorization, false, false, true, false},
        {"needs-relaunch", C::initialAuthorization, true, false, false, false},
        {"ready", C::initialAuthorization, true, true, false, false},
        {"revocation", C::runtimeRevocation, false, false, false, false},
        {"failure-relaunch", C::runtimeFailure, true, false, false, false},
        {"relaunching", C::runtimeFailure, true, false, false, true},
    };
    NoOpener opener;
    NoRelauncher relauncher;
    for (const Scene& scene : scenes) {
        bool accessibility = false;
        PermissionManager permissions([&](bool) { return accessibility; }, [&] { return scene.tap; });
        PermissionOnboardingModel model({permissions, clock, opener, relauncher, logger, {}, {}, {}},
                                        scene.context, std::nullopt, {});
        model.appear();
        if (scene.pressFirst) {
            model.handlePrimaryAction();
        }
        accessibility = scene.accessibility;
        model.refreshStatus();
        if (scene.relaunching) {
            model.handlePrimaryAction();
        }
        PermissionOnboardingView view(model, clock);
        if (!scene.relaunching) {
            clock.advance(600ms);
        }
        save(onBackdrop(view.grab(), theme::scheme()),
             QStringLiteral("onboarding-") + QLatin1String(scene.name) + suffix());
        model.disappear();
    }
}

class IdleTranslator final : public FirstRunTutorialTranslating {
public:
    QCoro::Task<Outcome> translateFirstRunTutorial(QString) override {
        TranslationOutput output;
        output.text = QStringLiteral("Quillorane makes writing easier");
        co_return output;
    }
    QCoro::Task<void> confirmDelivery(TranslationOutput) override { co_return; }
    QCoro::Task<void> cancelFirstRunTutorialDelivery(TranslationOutput) override { co_return; }
};

// The tutorial at the gate, in practice, translating, after a failure and on success.
void renderTutorial(VirtualClock& clock, Logger& logger) {
    const auto translator = std::make_shared<IdleTranslator>();
    bool failPreparation = false;
    const auto make = [&] {
        return std::make_unique<FirstRunTutorialModel>(FirstRunTutorialModel::Dependencies{
            clock,
            logger,
            translator,
            [&failPreparation]() -> QCoro::Task<FirstRunTutorialPreparation> {
                co_return failPreparation
                    ? FirstRunTutorialPreparation::failed(QStringLiteral("注册连接超时，请重试"))
                    : FirstRunTutorialPreparation::ready();
            },
            {},
            {}});
    };
    const auto shoot = [&](FirstRunTutorialModel& model, const QString& name) {
        FirstRunTutorialView view(model, nullptr, clock);
        model.englishLayoutChanged(model.stage() != FirstRunTutorialStage::inputSource ||
                                   model.inputSourceReady());
        clock.advance(1s);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-") + name + suffix());
    };
    {
        auto model = make();
        model->appear(false);
        shoot(*model, QStringLiteral("gate"));
    }
    {
        auto model = make();
        model->appear(false);
        clock.advance(5s);
        shoot(*model, QStringLiteral("gate-hint"));
    }
    {
        auto model = make();
        model->appear(true);
        shoot(*model, QStringLiteral("practice"));
    }
    {
        auto model = make();
        model->appear(true);
        FirstRunTutorialView view(*model, nullptr, clock);
        model->startTranslation();
        clock.advance(100ms);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-translating") + suffix());
        clock.advance(3s);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-success") + suffix());
        model->finishTutorial();
    }
    {
        failPreparation = true;
        auto model = make();
        model->appear(true);
        FirstRunTutorialView view(*model, nullptr, clock);
        model->startTranslation();
        clock.advance(1s);
        save(onBackdrop(view.grab(), theme::scheme()), QStringLiteral("tutorial-failure") + suffix());
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: quill_screenshots <output folder> [<resources folder>]\n";
        return 2;
    }
    g_outputDir = args.at(1);
    QDir().mkpath(g_outputDir);
    if (args.size() > 2) {
        Logger::Options options;
        options.logDirectory = QDir(g_outputDir).filePath(QStringLiteral("logs"));
        Logger logger(options);
        (void)bundled_fonts::registerAll(AppResources(args.at(2), QString(), false), logger);
    }
    VirtualClock clock;
    Logger::Options uiLogOptions;
    uiLogOptions.logDirectory = QDir(g_outputDir).filePath(QStringLiteral("logs"));
    Logger uiLogger(uiLogOptions);
    AppearanceApplier appearance;
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        appearance.apply(mode);
        renderToasts(clock);
        renderSettingsControls(clock);
        renderAbout(clock);
        renderOnboarding(clock, uiLogger);
        renderTutorial(clock, uiLogger);
    }
    QTextStream(stdout) << "screenshots written to " << g_outputDir << '\n';
    return 0;
}
