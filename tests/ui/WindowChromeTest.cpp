// The frame of the application's own windows: their round corners with and without a compositor, at any
// scale; their place on small screens; the relative text sizes; the message boxes.
#include "ui/apieditor/MessageBoxEditorPrompts.h"
#include "ui/kit/AppMessageBox.h"
#include "ui/kit/DevicePixelMask.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/RoundedWindowShape.h"
#include "ui/kit/ScreenFit.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTransform>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace quill {
namespace {

// The device pixels of a rounded window's corner follow the curve at the screen's own resolution: at a
// scale of 2 (or 1.5) the edge steps one device pixel at a time, not two. Qt's logical mask holds all of
// them, so every pixel shown is painted.
TEST(DevicePixelMaskTest, CutsAtDevicePixelsInsideALogicalMaskThatHoldsThem) {
    constexpr double kRadius = 24;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 541, 525), kRadius, kRadius);
    for (const double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QRegion device = DevicePixelMask::devicePixels(shape, ratio);
        // The top-left corner's arc, centred at (r, r) in device pixels: pixels clearly inside or outside
        // it (half a pixel from the arc either way) are in or out of the cut.
        const double r = kRadius * ratio;
        int mismatches = 0;
        for (int y = 0; y < static_cast<int>(r); ++y) {
            for (int x = 0; x < static_cast<int>(r); ++x) {
                const double distance = std::hypot(x + 0.5 - r, y + 0.5 - r);
                if (std::abs(distance - r) < 0.5) {
                    continue;
                }
                mismatches += device.contains(QPoint(x, y)) != (distance < r) ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Far from the corners the edges are whole.
        EXPECT_TRUE(device.contains(QPoint(static_cast<int>(270 * ratio), 0)));
        EXPECT_TRUE(device.contains(QPoint(0, static_cast<int>(262 * ratio))));
        EXPECT_TRUE(
            device.contains(QPoint(static_cast<int>(541 * ratio) - 1, static_cast<int>(262 * ratio))));

        const QRegion logical = DevicePixelMask::logicalCover(device, ratio);
        const QRegion painted = QTransform::fromScale(ratio, ratio).map(logical);
        EXPECT_TRUE((device - painted).isEmpty());
        EXPECT_FALSE(logical.contains(QPoint(0, 0)));
    }
}

/// A frameless window whose content fills it up to its square edges, as the application's pages do, and a
/// view added after the shape (the tutorial replaces the onboarding's first view).
struct SquareContentWindow {
    SquareContentWindow() {
        window.resize(120, 90);
        RoundedWindowShape::apply(window, 16);
        first->setGeometry(window.rect());
        first->setAutoFillBackground(true);
        QPalette red;
        red.setColor(QPalette::Window, Qt::red);
        first->setPalette(red);
    }

    void addLaterView() {
        auto* later = new QWidget(&window);
        later->setGeometry(0, 45, 120, 45);
        later->setAutoFillBackground(true);
        QPalette blue;
        blue.setColor(QPalette::Window, Qt::blue);
        later->setPalette(blue);
        later->show();
    }

    QWidget window{nullptr, Qt::Window | Qt::FramelessWindowHint};
    QWidget* first = new QWidget(&window);
};

// Where a compositor shows transparent pixels (the offscreen desktop composites), nothing is cut: what
// the views paint outside the rounded shape is erased, all four corners, also under a view added later.
TEST(RoundedWindowShapeTest, ErasesTheViewsOutsideTheShapeUnderACompositor) {
    SquareContentWindow fixture;
    fixture.addLaterView();
    const QImage image = fixture.window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(fixture.window.mask().isEmpty());
    for (const QPoint corner : {QPoint(1, 1), QPoint(118, 1), QPoint(1, 88), QPoint(118, 88)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    // The edges between the corners and the middle stay painted, soft only along the curve.
    EXPECT_EQ(image.pixel(60, 0), QColor(Qt::red).rgba());
    EXPECT_EQ(image.pixel(60, 89), QColor(Qt::blue).rgba());
    EXPECT_EQ(image.pixel(0, 45), QColor(Qt::blue).rgba());
    const int edgeAlpha = qAlpha(image.pixel(2, 6)); // on the curve
    EXPECT_GT(edgeAlpha, 0);
    EXPECT_LT(edgeAlpha, 255);
}

// At a fractional scale the window's last row and column of screen pixels are only partly inside its
// logical size; what the views paint there beyond the rounded corners is erased too, leaving no line
// past the corners.
TEST(RoundedWindowShapeTest, ErasesTheLastPartlyCoveredPixelsAtAFractionalScale) {
    SquareContentWindow fixture;
    fixture.window.resize(121, 91);
    fixture.first->setGeometry(fixture.window.rect());
    constexpr double kScale = 1.5;
    QImage image(static_cast<int>(std::ceil(121 * kScale)), static_cast<int>(std::ceil(91 * kScale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    fixture.window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (const QPoint corner : {QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom), QPoint(right, 3),
                                QPoint(3, bottom), QPoint(right - 3, bottom), QPoint(right, bottom - 3)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
}

// A window larger than the screen's free area (the preferences window at a scale of 2 on a 1024-pixel
// screen) gets no larger than the area and stays inside it; a smaller one is centred.
TEST(ScreenFitTest, WindowsStayInsideTheScreensFreeArea) {
    struct Case {
        QSize wanted;
        QRect available;
        QRect placed;
    };
    const Case cases[] = {
        {{541, 525}, {0, 0, 640, 512}, {49, 0, 541, 512}},          // scale 2 on 1280 × 1024
        {{541, 525}, {0, 0, 1280, 1024}, {369, 249, 541, 525}},     // scale 1
        {{541, 525}, {0, 30, 500, 400}, {0, 30, 500, 400}},         // a panel on top, a narrow screen
        {{400, 360}, {1280, 0, 1920, 1050}, {2040, 345, 400, 360}}, // the second screen
    };
    for (const auto& [wanted, available, placed] : cases) {
        const QSize size = screen_fit::fittedSize(wanted, available);
        const QRect rect = screen_fit::centred(size, available);
        EXPECT_EQ(rect, placed);
        EXPECT_TRUE(available.contains(rect));
    }
    // Too large to fit, centring keeps the top-left corner (the window's controls) on the screen.
    EXPECT_EQ(screen_fit::centred({800, 700}, {0, 0, 640, 512}).topLeft(), QPoint(0, 0));
}

/// Sets the application's font for the scope of a test.
class DesktopFont {
public:
    explicit DesktopFont(const QFont& font)
        : m_saved(QApplication::font()) {
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(m_saved); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont m_saved;
};

QFont pointFont(double points) {
    QFont font;
    font.setPointSizeF(points);
    return font;
}

QFont pixelFont(int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

// The sizes given relative to the body text follow a larger desktop font (in points or in pixels) and
// stay as given with the usual or a smaller one.
TEST(FontsTest, RelativeSizesFollowALargerDesktopFont) {
    struct Case {
        QFont desktop;
        int brandPixels; // for a size of 12
    };
    const Case cases[] = {
        {pointFont(9), 12},  {pointFont(10), 12}, {pointFont(15), 18},
        {pixelFont(20), 18}, {pointFont(20), 24},
    };
    for (const auto& [desktop, brandPixels] : cases) {
        const DesktopFont scoped(desktop);
        EXPECT_EQ(fonts::brand(12).pixelSize(), brandPixels) << desktop.toString().toStdString();
        EXPECT_EQ(fonts::system(12).pixelSize(), brandPixels) << "the desktop's family too";
        EXPECT_EQ(fonts::monospaced(12).pixelSize(), brandPixels) << "the desktop's monospaced too";
        EXPECT_EQ(fonts::brand(12, QFont::Bold).weight(), QFont::Bold);
    }
}

/// Runs `ask` and, once its message box is up, hands the box to `inspect` and presses `key` on it.
template <typename Ask>
auto answerMessageBox(Ask ask, const std::function<void(QMessageBox&)>& inspect, Qt::Key key) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        seen = true;
        inspect(*box);
        QTest::keyClick(box, key);
    });
    auto answer = ask();
    EXPECT_TRUE(seen) << "no message box";
    return answer;
}

/// A dialog of the window manager with a title and a close button, nothing to minimise or maximise, the
/// application's icon, Escape on the cancelling button and `defaultText` as the default.
void expectApplicationMessageBox(const QMessageBox& box, const QString& defaultText) {
    EXPECT_EQ(box.windowType(), Qt::Dialog);
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)); // no buttons added by the window manager
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(box.icon(), QMessageBox::NoIcon); // the application's picture, not a warning sign
    EXPECT_FALSE(box.iconPixmap().isNull());
    EXPECT_EQ(box.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_EQ(box.palette(), QApplication::palette());
    ASSERT_NE(box.escapeButton(), nullptr);
    EXPECT_EQ(box.escapeButton()->text(), QStringLiteral("取消"));
    ASSERT_NE(box.defaultButton(), nullptr);
    EXPECT_EQ(box.defaultButton()->text(), defaultText);
}

class MessageBoxTest : public ::testing::Test {
protected:
    MessageBoxTest() {
        QPixmap logo(64, 64);
        logo.fill(Qt::darkCyan);
        QApplication::setWindowIcon(QIcon(logo));
    }
    ~MessageBoxTest() override { QApplication::setWindowIcon(QIcon()); }
};

// The editor's three questions: Escape cancels each (nothing saved, removed or renamed), Return takes
// the safe answer (saving keeps the edits; a removal is not confirmed by Return).
TEST_F(MessageBoxTest, EditorQuestionsCancelOnEscapeAndDefaultToTheSafeAnswer) {
    QWidget parent;
    MessageBoxEditorPrompts prompts(&parent);
    using Choice = CustomAPIEditorPrompts::LeaveChoice;
    EXPECT_EQ(
        answerMessageBox([&] { return prompts.askToSaveChanges(QStringLiteral("保存修改？"), QString()); },
                         [](QMessageBox& box) { expectApplicationMessageBox(box, QStringLiteral("保存")); },
                         Qt::Key_Escape),
        Choice::stay);
    EXPECT_EQ(
        answerMessageBox([&] { return prompts.askToSaveChanges(QStringLiteral("保存修改？"), QString()); },
                         [](QMessageBox&) {}, Qt::Key_Return),
        Choice::save);
    EXPECT_FALSE(answerMessageBox(
        [&] { return prompts.confirmRemoval(QStringLiteral("删除？"), QString()); },
        [](QMessageBox& box) { expectApplicationMessageBox(box, QStringLiteral("取消")); }, Qt::Key_Escape));
    EXPECT_FALSE(answerMessageBox([&] { return prompts.confirmRemoval(QStringLiteral("删除？"), QString()); },
                                  [](QMessageBox&) {}, Qt::Key_Return));
    EXPECT_EQ(
        answerMessageBox([&] { return prompts.askForName(QStringLiteral("名称"), QStringLiteral("A")); },
                         [](QMessageBox& box) { expectApplicationMessageBox(box, QStringLiteral("确定")); },
                         Qt::Key_Escape),
        std::nullopt);
}

// The rename question's field lies under its text, clear of the text and the icon, inside the box.
TEST_F(MessageBoxTest, TheNameFieldLiesUnderTheTextInsideTheBox) {
    QWidget parent;
    MessageBoxEditorPrompts prompts(&parent);
    const auto answer = answerMessageBox(
        [&] { return prompts.askForName(QStringLiteral("配置名称"), QStringLiteral("我的配置")); },
        [](QMessageBox& box) {
            auto* field = box.findChild<QLineEdit*>();
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(box.focusWidget(), field);
            const QRect area = field->geometry();
            EXPECT_TRUE(box.rect().contains(area)) << area.right() << " past " << box.width();
            for (const QLabel* label : box.findChildren<QLabel*>()) {
                if (label->isVisible()) {
                    EXPECT_FALSE(label->geometry().intersects(area)) << label->text().toStdString();
                    if (label->text() == box.text()) {
                        EXPECT_GE(area.top(), label->geometry().bottom());
                        EXPECT_EQ(area.left(), label->geometry().left());
                    }
                }
            }
            field->setText(QStringLiteral("新名字"));
        },
        Qt::Key_Return);
    EXPECT_EQ(answer, QStringLiteral("新名字"));
}

// A box opens over the window kept above the others (the about window) while that is up, and above it,
// else over the window it is about; a minimised box comes back, since it holds every other window.
TEST_F(MessageBoxTest, ABoxBelongsAboveTheWindowKeptOnTopAndComesBackWhenMinimised) {
    QWidget preferences;
    preferences.show();
    QWidget page(&preferences);
    for (const bool aboutUp : {false, true}) {
        SCOPED_TRACE(aboutUp ? "about window up" : "no about window");
        QWidget about(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QWidget toast(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                   Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
        toast.show();
        if (aboutUp) {
            about.show();
        }
        EXPECT_EQ(app_message_box::ownerFor(&page), aboutUp ? &about : &preferences);
        EXPECT_EQ(app_message_box::ownerFor(nullptr), aboutUp ? &about : nullptr);
        QMessageBox box(&page);
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        app_message_box::prepare(box, ok, ok);
        EXPECT_EQ(box.parentWidget(), aboutUp ? &about : &page);
        EXPECT_EQ(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint), aboutUp);
        box.show();
        box.setWindowState(Qt::WindowMinimized);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isMinimized(); }, 2000));
        EXPECT_TRUE(box.isVisible());
        box.close();
    }
}

// A notice has one button, which is both the default and the Escape button.
TEST_F(MessageBoxTest, ANoticeClosesOnEscapeOrReturn) {
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        answerMessageBox(
            [] {
                app_message_box::inform(QStringLiteral("Quillorane 已是最新版本。"));
                return 0;
            },
            [](QMessageBox& box) {
                EXPECT_EQ(box.windowType(), Qt::Dialog);
                EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
                EXPECT_EQ(box.buttons().size(), 1);
                EXPECT_EQ(box.escapeButton(), box.defaultButton());
                EXPECT_FALSE(box.iconPixmap().isNull());
            },
            key);
    }
}

} // namespace
} // namespace quill
