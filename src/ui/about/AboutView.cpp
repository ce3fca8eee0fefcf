/*
 * Lays out the about content as one centred column and paints its rounded background. The
 * constructor tags each text label with a colour role and gives each link button a copy of the
 * callback and its own URL. applyColours turns the roles into palette colours once all labels
 * exist, and again when the effective scheme changes. The divider and the background resolve their
 * colours at every paint, so a repaint is enough for them.
 */
#include "ui/about/AboutView.h"

#include "settings/AppearanceCenter.h"
#include "ui/about/AboutLinks.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TextLinkButton.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

namespace quill {

namespace {

constexpr int kSpacing = 20;
constexpr int kIconSize = 80;
constexpr int kDividerInset = 40;
constexpr int kDeviceSpacing = 4;
constexpr int kLinkSpacing = 14;
constexpr int kBottomPadding = 16;
const QString kSmallPrint = QStringLiteral("© 2026 Quillorane");

// A one-pixel separator line, inset on both sides.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(kDividerInset, 0, -kDividerInset, 0),
                         theme::resolve(system_colors::kSeparator));
    }
};

// Plain text format keeps markup characters in a version or identifier from being read as rich
// text. applyColours reads the role back; any value other than "primary" gets the secondary
// colour.
QLabel* label(const QString& text, const QFont& font, const char* role, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    result->setFont(font);
    result->setAlignment(Qt::AlignHCenter);
    result->setProperty("quillColourRole", QByteArray(role));
    return result;
}

} // namespace

AboutView::AboutView(const AboutDetails& details, OpenLink openLink, Clock& clock, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(fonts::scaled(kWidth), fonts::scaled(kHeight)); // room for a larger desktop font
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, kBottomPadding);
    column->setSpacing(kSpacing);
    // This stretch and the one after the identifier share the spare height equally, which centres
    // the block between them and pushes the links to the bottom.
    column->addStretch(1);

    // Without an application icon the row is left out altogether, so no gap remains.
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
        auto* image = new QLabel(this);
        image->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize)));
        image->setFixedSize(kIconSize, kIconSize);
        // QIcon may return a pixmap smaller than the size asked for; scaling fills the fixed
        // square.
        image->setScaledContents(true);
        column->addWidget(image, 0, Qt::AlignHCenter);
    }
    column->addWidget(label(QStringLiteral("Quillorane"), fonts::system(20, QFont::Bold), "primary", this), 0,
                      Qt::AlignHCenter);
    column->addWidget(label(details.versionLine(), fonts::system(12, QFont::Light), "secondary", this), 0,
                      Qt::AlignHCenter);
    column->addWidget(new Divider(this));

    auto* device = new QVBoxLayout();
    device->setSpacing(kDeviceSpacing);
    device->addWidget(label(QStringLiteral("设备 ID"), fonts::system(11, QFont::Light), "secondary", this), 0,
                      Qt::AlignHCenter);
    auto* identifier = label(details.deviceIdentifier, fonts::monospaced(14, QFont::Light), "primary", this);
    identifier->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    identifier->setAccessibleName(QStringLiteral("设备 ID"));
    device->addWidget(identifier, 0, Qt::AlignHCenter);
    column->addLayout(device);
    column->addStretch(1);

    auto* links = new QHBoxLayout();
    // Takes off the ring room of the two neighbouring buttons, so the visible gap stays at
    // kLinkSpacing. A ring room of 3, for example, would give a spacing of 8, and 3 + 8 + 3 makes
    // 14 again.
    links->setSpacing(kLinkSpacing - 2 * TextLinkButton::kRingRoom);
    links->addStretch(1);
    const QFont linkFont = fonts::system(10, QFont::Light);
    const std::pair<QString, QUrl> targets[] = {
        {QStringLiteral("用户协议"), about_links::terms()},
        {QStringLiteral("隐私政策"), about_links::privacy()},
        {QStringLiteral("官网"), about_links::site()},
    };
    for (const auto& [text, url] : targets) {
        auto* link = new TextLinkButton(text, linkFont, system_colors::kSecondaryLabel, clock, this);
        // Callback and URL are captured by value, as the constructor's locals are gone by the time
        // of a click. An empty callback makes the click do nothing.
        connect(link, &QAbstractButton::clicked, this, [openLink, url = url] {
            if (openLink) {
                openLink(url);
            }
        });
        links->addWidget(link);
    }
    links->addStretch(1);
    column->addLayout(links);
    column->addWidget(label(kSmallPrint, linkFont, "secondary", this), 0, Qt::AlignHCenter);

    // Has to come after the last label, because it finds the labels by searching the children.
    applyColours();
    // With the view as context object the connection ends when the view is destroyed, so the
    // shared centre does not call into a dead one.
    connect(&AppearanceCenter::shared(), &AppearanceCenter::effectiveSchemeChanged, this, [this] {
        applyColours();
        update();
    });
}

void AboutView::applyColours() {
    for (auto* child : findChildren<QLabel*>()) {
        const auto role = child->property("quillColourRole").toByteArray();
        QPalette palette = child->palette();
        palette.setColor(QPalette::WindowText,
                         theme::resolve(role == "primary" ? system_colors::kPrimaryLabel
                                                          : system_colors::kSecondaryLabel));
        // Both palette roles get the same colour, so a label looks alike whichever of them it is
        // drawn with.
        palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
        child->setPalette(palette);
    }
}

void AboutView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        update();
    }
}

// The corners outside the rounded rectangle stay unpainted. AboutWindowController shapes its
// window with the same kCornerRadius, so the two outlines match.
void AboutView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::resolve(system_colors::kWindowBackground));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

} // namespace quill
