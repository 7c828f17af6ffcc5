// A day-long series on the window's plots, offscreen: 86,400 frames of 4 chips on the kinetic
// plot, and 100 region curves (25 a chip) on a plot as the regions page draws them. Prints the
// CPU time of a frame's update and of a full redraw, and the memory the plots hold.
// Usage: bench_plot [frames]
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include <QApplication>

#include "gui/ChipValues.h"
#include "gui/FrameFeed.h"
#include "gui/KineticPlotPage.h"
#include "gui/Plot.h"
#include "gui/Prompts.h"

using namespace sorvain;

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of this thread, in ms: the machine is shared, so wall time says more of the load.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

size_t HeapBytes() {
    return mallinfo2().uordblks;
}

// Prompts nobody answers: the benchmark saves nothing.
class NoPrompts : public Prompts {
  public:
    bool Ask(QWidget*, const MessageBox&) override { return false; }
    void Inform(QWidget*, const MessageBox&) override {}
    QString OpenPath(QWidget*, const QString&, const QStringList&) override { return {}; }
    QString SavePath(QWidget*, const SaveRequest&) override { return {}; }
    bool Run(QDialog&) override { return false; }
};

// A frame mean that drifts and flickers as a real one does.
double Mean(int chip, int frame) {
    return 1000.0 + 100.0 * chip + 50.0 * std::sin(frame / 900.0) + (frame * 7919 % 13) * 0.37;
}

struct Figures {
    double updateMean, updateMax, redraw, redrawLeast;
};

// The time each of the next frames' updates takes, drawn on screen, then full redraws.
template <typename Feed>
Figures Measure(QWidget& widget, Plot& plot, Feed feed, int from) {
    std::vector<double> updates;
    for (int k = 0; k < 200; ++k) {
        const double start = CpuMs();
        feed(from + k);
        plot.Redraw();
        widget.repaint();
        updates.push_back(CpuMs() - start);
    }
    // A full redraw: the range changed, as by the wheel, or the size, as by the window.
    std::vector<double> redraws;
    const Plot::Axis x = plot.XAxis(), y = plot.YAxis();
    for (int k = 0; k < 20; ++k) {
        const double start = CpuMs();
        if (k % 2) {
            widget.resize(widget.width() + (k % 4 == 1 ? 40 : -40), widget.height());
            QApplication::processEvents();
        } else {
            plot.ZoomTo(x.low, x.high - (x.high - x.low) * 0.01 * (k + 1), y.low, y.high);
        }
        plot.Redraw();
        widget.repaint();
        redraws.push_back(CpuMs() - start);
    }
    std::sort(redraws.begin(), redraws.end());
    return {std::accumulate(updates.begin(), updates.end(), 0.0) / double(updates.size()),
            *std::max_element(updates.begin(), updates.end()), redraws[redraws.size() / 2],
            redraws.front()};
}

void Print(const char* what, const Figures& f, size_t heap, size_t held) {
    std::printf(
        "%-26s update %.2f ms mean, %.2f ms max; redraw %.1f ms median, %.1f ms least; "
        "heap %.1f MB (%.1f MB of points and drawing)\n",
        what, f.updateMean, f.updateMax, f.redraw, f.redrawLeast, heap / 1e6, held / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 86400;
    NoPrompts prompts;

    {
        const size_t before = HeapBytes();
        FrameFeed feed(nullptr);
        KineticPlotPage page(feed, prompts, nullptr);
        page.resize(1240, 640);
        page.show();
        const auto frame = [&feed](int n) {
            for (int chip = 1; chip <= 4; ++chip) {
                ChipValues v;
                v.chip = chip;
                v.begun.monotonic =
                    Clock::time_point(std::chrono::milliseconds(1000LL * n + 250 * chip));
                v.mean = Mean(chip, n);
                emit feed.frameFinished(v);
            }
        };
        page.BeginSeries();
        for (int n = 0; n < frames; ++n)
            frame(n);
        page.Drawing().Redraw();
        const Figures f = Measure(page, page.Drawing(), frame, frames);
        Print("kinetic plot, 4 chips", f, HeapBytes() - before, page.Drawing().Bytes());
    }
    {
        const size_t before = HeapBytes();
        Plot plot(nullptr);
        plot.resize(1240, 380);
        plot.SetLegendBeside(true);
        plot.show();
        std::vector<int> curves;
        for (int r = 0; r < 100; ++r)
            curves.push_back(plot.AddCurve(QString("Region %1").arg(r + 1), Qt::blue));
        double low = 1e300, high = -1e300;
        // A frame's readings, one chip after the other, as the regions page adds them.
        const auto frame = [&](int n) {
            for (int chip = 0; chip < 4; ++chip) {
                const double seconds = n + 0.25 * chip;
                for (int r = chip * 25; r < chip * 25 + 25; ++r) {
                    const double value = Mean(chip, n) + r;
                    plot.Append(curves[size_t(r)], seconds, value);
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
                plot.Fit(0.0, seconds, low, high);
            }
        };
        for (int n = 0; n < frames; ++n)
            frame(n);
        plot.Redraw();
        const Figures f = Measure(plot, plot, frame, frames);
        Print("regions plot, 100 curves", f, HeapBytes() - before, plot.Bytes());
    }
    return 0;
}
