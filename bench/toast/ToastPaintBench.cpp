// The toast repaints its marker every frame while a conversion runs. A pulse frame (the marker's
// region, shadows from the cache) is compared with blurring the two shadows once, which every frame
// used to cost. Budget: a pulse frame at scale 2 well under 0.5 ms, a small fraction of one blur.
// Run with QT_QPA_PLATFORM=offscreen.

#include "core/async/VirtualClock.h"
#include "replacement/ToastContent.h"
#include "ui/kit/SoftShadow.h"
#include "ui/kit/Theme.h"
#include "ui/toast/ToastMetrics.h"
#include "ui/toast/ToastView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

namespace m = quill::toast_metrics;

quill::ToastContent translating() {
    quill::ToastContent content;
    content.title = QStringLiteral("翻译中…");
    content.systemImage = QStringLiteral("hourglass");
    content.showsProgress = true;
    return content;
}

QImage canvas(QSize size, int scale) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// One pulse frame: the region the pulse timer invalidates, painted as the window would.
void pulseFrame(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    quill::VirtualClock clock;
    quill::ToastView view(clock);
    view.setContent(translating(), 328);
    QImage image = canvas(view.size(), scale);
    view.render(&image); // the first paint blurs the shadows
    const QRegion marker =
        view.cardLayout().markerBox().translated(view.cardRect().topLeft()).toAlignedRect();
    for (auto _ : state) {
        clock.advance(std::chrono::milliseconds(16));
        view.render(&image, marker.boundingRect().topLeft(), marker);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// What each frame cost before: both shadows blurred and drawn.
void shadowBlur(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    quill::VirtualClock clock;
    quill::ToastView view(clock);
    view.setContent(translating(), 328);
    QImage image = canvas(view.size(), scale);
    const QRectF card = view.cardRect();
    const double radius = view.cardLayout().cornerRadius();
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        quill::SoftShadow{m::kLargeShadowRadius, QPointF(0, m::kLargeShadowOffsetY),
                          quill::theme::resolve(m::kLargeShadow)}
            .paint(painter, card, radius);
        quill::SoftShadow{m::kSmallShadowRadius, QPointF(0, m::kSmallShadowOffsetY),
                          quill::theme::resolve(m::kSmallShadow)}
            .paint(painter, card, radius);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(pulseFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(shadowBlur)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
