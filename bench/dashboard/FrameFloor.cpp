// What a 30 frames/s animation costs in a bare Qt widget program on this machine, next to the
// particle band in the same window: the floor the band's cost is read against. Run it on the X
// server the application uses (bench/dashboard/frame-floor runs it in the private desktop session).
// Prints the process's CPU as a share of one core, frames/s and voluntary context switches (wake-ups)
// per second of each thread.
//   bench_frame_floor timer|fill|band [seconds] [translucent]
//     timer  a precise 33 ms timer that does nothing
//     fill   the same timer repainting an opaque 453 x 60 child that fills itself with one colour
//     band   the particle band (opaque, on its backdrop) animating on its own beat
//     render the band's own work alone: its frames drawn into an image as fast as they come, no
//            window, no timer (microseconds per frame, and the share of a core at 30 frames/s)
//     translucent: the window has an alpha channel, as the rounded preferences window has

#include "core/async/RealClock.h"
#include "settings/DynamicColor.h"
#include "ui/dashboard/ParticleField.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kPeriodMs = 33;
constexpr QRect kBand(40, 314, 453, 60);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// Voluntary context switches per thread, by thread id, with the thread's name.
struct ThreadSwitches {
    QString name;
    long long switches = 0;
};

QMap<QString, ThreadSwitches> threadSwitches() {
    QMap<QString, ThreadSwitches> result;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile status(tasks.filePath(tid + QStringLiteral("/status")));
        if (!comm.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) {
            continue;
        }
        ThreadSwitches entry{QString::fromUtf8(comm.readAll()).trimmed(), 0};
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                entry.switches = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        result.insert(tid, entry);
    }
    return result;
}

class Fill final : public QWidget {
public:
    explicit Fill(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_dark ? QColor(0x2c, 0x2c, 0x2e) : QColor(0xf2, 0xf2, 0xf7));
        m_dark = !m_dark;
    }

private:
    bool m_dark = false;
};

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

constexpr quill::DynamicColor kBackdrop{QColor(0xf2, 0xf2, 0xf7), QColor(0x2c, 0x2c, 0x2e)};

int renderOnly(double seconds) {
    quill::ParticleField field(quill::RealClock::shared());
    field.setBackdrop(kBackdrop);
    field.setMode(quill::ParticleMode::diffuse());
    field.resize(kBand.size());
    QImage image(kBand.size(), QImage::Format_ARGB32_Premultiplied);
    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    int frames = 0;
    while (static_cast<double>(wall.elapsed()) < seconds * 1000.0) {
        field.render(&image);
        ++frames;
    }
    const double perFrame = (cpuSeconds() - cpuStart) / frames;
    QTextStream(stdout) << QStringLiteral(
                               "render: %1 us CPU per frame (%2 frames), %3 % of a core at 30 frames/s\n")
                               .arg(perFrame * 1e6, 0, 'f', 1)
                               .arg(frames)
                               .arg(100.0 * perFrame * 30.0, 0, 'f', 3);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString mode = args.size() > 1 ? args.at(1) : QStringLiteral("timer");
    const double seconds = args.size() > 2 ? args.at(2).toDouble() : 10.0;
    const bool translucent = args.size() > 3 && args.at(3) == QStringLiteral("translucent");
    if (mode == QStringLiteral("render")) {
        return renderOnly(seconds);
    }
    if (mode != QStringLiteral("timer") && mode != QStringLiteral("fill") && mode != QStringLiteral("band")) {
        QTextStream(stderr) << "usage: bench_frame_floor timer|fill|band|render [seconds] [translucent]\n";
        return 2;
    }

    QWidget window;
    if (translucent) {
        window.setAttribute(Qt::WA_TranslucentBackground);
    }
    window.resize(540, 500);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kPeriodMs);
    FrameCounter counter;
    std::unique_ptr<QWidget> animated;
    if (mode == QStringLiteral("fill")) {
        animated = std::make_unique<Fill>(&window);
        QObject::connect(&timer, &QTimer::timeout, animated.get(), [&animated] { animated->repaint(); });
    } else if (mode == QStringLiteral("band")) {
        auto field = std::make_unique<quill::ParticleField>(quill::RealClock::shared(), &window);
        field->setBackdrop(kBackdrop);
        field->setMode(quill::ParticleMode::diffuse());
        animated = std::move(field);
    }
    if (animated) {
        animated->setGeometry(kBand);
        animated->installEventFilter(&counter);
    }
    window.show();
    if (auto* field = dynamic_cast<quill::ParticleField*>(animated.get())) {
        field->setVisualWorkActive(true);
    } else {
        timer.start();
    }

    // Two seconds to settle, then the measured stretch.
    double cpuStart = 0.0;
    int framesStart = 0;
    QMap<QString, ThreadSwitches> switchesStart;
    QElapsedTimer wall;
    QTimer::singleShot(2000, &app, [&] {
        switchesStart = threadSwitches();
        framesStart = counter.frames;
        cpuStart = cpuSeconds();
        wall.start();
    });
    QTimer::singleShot(static_cast<int>(2000 + seconds * 1000), &app, [&] {
        const double cpu = cpuSeconds() - cpuStart;
        const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        const auto switchesEnd = threadSwitches();
        QTextStream out(stdout);
        out << QStringLiteral("%1%2: cpu %3 %, %4 frames/s")
                   .arg(mode, translucent ? QStringLiteral(" (translucent)") : QString())
                   .arg(100.0 * cpu / elapsed, 0, 'f', 2)
                   .arg((counter.frames - framesStart) / elapsed, 0, 'f', 1);
        // Threads that lived through the whole stretch.
        double total = 0.0;
        QString perThread;
        for (auto it = switchesEnd.cbegin(); it != switchesEnd.cend(); ++it) {
            const auto before = switchesStart.constFind(it.key());
            if (before == switchesStart.cend()) {
                continue;
            }
            const double rate = static_cast<double>(it->switches - before->switches) / elapsed;
            total += rate;
            if (rate > 0.0) {
                perThread += QStringLiteral(" %1 %2").arg(it->name).arg(rate, 0, 'f', 1);
            }
        }
        out << QStringLiteral(", wake-ups %1 /s (").arg(total, 0, 'f', 1) << perThread.trimmed() << ")\n";
        QApplication::quit();
    });
    return QApplication::exec();
}
