// Shows the particle band animating on the real clock for a while and reports the process's CPU
// time as a share of one core, with the frames drawn.
// Usage: bench_particle_field [seconds] [focused|diffuse]

#include "core/async/RealClock.h"
#include "ui/dashboard/ParticleField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextStream>
#include <QTimer>
#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class FrameCounter final : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++frames;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const double seconds = args.size() > 1 ? args.at(1).toDouble() : 10.0;
    const bool diffuse = args.size() > 2 && args.at(2) == QStringLiteral("diffuse");

    quill::ParticleField field(quill::RealClock::shared());
    field.resize(420, 60);
    field.setMode(diffuse ? quill::ParticleMode::diffuse() : quill::ParticleMode::focused(0.6, 0.25));
    FrameCounter counter;
    field.installEventFilter(&counter);
    field.show();
    field.setVisualWorkActive(true);

    // A second of warm-up, then the measured stretch.
    double cpuStart = 0.0;
    int framesStart = 0;
    QElapsedTimer wall;
    QTimer::singleShot(1000, &app, [&] {
        cpuStart = cpuSeconds();
        framesStart = counter.frames;
        wall.start();
    });
    QTimer::singleShot(static_cast<int>(1000 + seconds * 1000), &app, [&] {
        const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuStart;
        QTextStream(stdout) << (diffuse ? "diffuse" : "focused") << ": "
                            << (counter.frames - framesStart) / elapsed << " frames/s, CPU "
                            << 100.0 * cpu / elapsed << " % of one core over " << elapsed << " s\n";
        QApplication::quit();
    });
    return QApplication::exec();
}
