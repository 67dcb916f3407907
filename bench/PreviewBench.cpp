// The editor started offscreen with its own panes, playing two 1920 × 1080, 30 fps scenes of 10 seconds
// through its movie player and preview pane, the sound going to the null device: the reference composite
// of composite_bench, and a movie the ffmpeg program makes (left out when it is not installed). Printed
// for each, from the same run:
// - frames shown per second and frames dropped, and the render worker's rate for the same frames when
//   nothing paces it (export requests read back);
// - the preview's paint of a shown frame as a ratio to a memcpy of the frame;
// - the longest time the UI thread did not get to a 1 ms timer during playback, and how much of such
//   gaps the UI thread spent running itself (the rest it waited for a core or a lock); beside it the
//   longest gap of a plain thread sleeping 1 ms at a time, the lateness the machine itself gives;
// - a scrub of 120 cursor steps at 60 per second: edit frames shown per second;
// - the playback again beside 8 busy threads: frames shown per second against the quiet run's, and dropped.
#include "BenchClock.h"
#include "BenchComposite.h"
#include "BenchMovie.h"
#include "BenchPane.h"
#include "BenchRender.h"
#include "app/Editor.h"
#include "app/EditorPanes.h"
#include "app/ResourceListsAdapter.h"
#include "app/UiAdapters.h"
#include "core/EventService.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "media/Direct2DService.h"
#include "media/ResourceHolder.h"
#include "panes/PreviewPane.h"
#include "panes/PreviewView.h"
#include "render/MoviePlayer.h"
#include "render/RenderVideoWorker.h"
#include "render/RenderWorkerBase.h"
#include "shell/Startup.h"
#include "shell/WindowService.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t width = 1920, height = 1080, rate = 30, frames = 300;
constexpr int scrubSteps = 120;
constexpr int32_t scrubFrameStep = 2;
constexpr int settleMilliseconds = 500;
constexpr int loadThreads = 8;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The reference composite's picture.
void writePicture(const std::filesystem::path& path) {
    const std::vector<uint8_t> pixels = Bench::picturePixels();
    QImage image(pixels.data(), Bench::pictureWidth, Bench::pictureHeight, Bench::pictureWidth * 4,
                 QImage::Format_ARGB32_Premultiplied);
    image.save(QString::fromStdString(path.string()));
}

void setFormat(Edit::Scene& scene) {
    scene.width = width;
    scene.height = height;
    scene.videoRate = rate;
    scene.videoScale = 1;
    scene.lastFrame = frames - 1;
}

// A scene played; `build` makes it and says what it is, or returns false when it cannot be made.
struct PlayedScene {
    const char* name;
    std::function<bool(Edit::Scene&, const std::filesystem::path&)> build;
};

const PlayedScene playedScenes[] = {
    {"the reference composite",
     [](Edit::Scene& scene, const std::filesystem::path& folder) {
         const auto picture = folder / "picture.png";
         writePicture(picture);
         setFormat(scene);
         Bench::buildComposite(scene, picture.u16string(), frames - 1);
         return true;
     }},
    {"a 1080p30 movie",
     [](Edit::Scene& scene, const std::filesystem::path& folder) {
         if (!Bench::installed("ffmpeg")) {
             std::printf("Preview benchmark: a 1080p30 movie: ffmpeg not installed\n");
             return false;
         }
         for (const Bench::MovieCodec& codec : Bench::movieCodecs) {
             const auto movie = folder / "movie.avi";
             if (Bench::makeMovie(movie.string(), codec, frames, rate)) {
                 Bench::buildMovieScene(scene, movie.u16string(), frames, rate);
                 setFormat(scene);
                 return true;
             }
         }
         std::printf("Preview benchmark: a 1080p30 movie: ffmpeg made no movie\n");
         return false;
     }},
};

// The CPU time of the calling thread.
Clock::duration threadCpu() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(time.tv_sec) +
                                                       std::chrono::nanoseconds(time.tv_nsec));
}

// The longest gap between two ticks of a 1 ms timer on the UI thread, and of the gaps over 16 ms the
// longest time the UI thread ran itself.
class StallWatch {
public:
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const auto cpu = threadCpu();
            if (now - last_ > std::chrono::milliseconds(16)) {
                ++over_;
                if (cpu - lastCpu_ > longestBusy_) {
                    longestBusy_ = cpu - lastCpu_;
                    longestBusyAt_ = last_ - started_;
                }
            }
            if (now - last_ > longest_) {
                longest_ = now - last_;
                longestAt_ = last_ - started_;
            }
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void start() {
        longest_ = longestAt_ = longestBusy_ = longestBusyAt_ = {};
        over_ = 0;
        last_ = started_ = Clock::now();
        lastCpu_ = threadCpu();
        timer_.start(1);
    }
    void stop() { timer_.stop(); }
    double longestMilliseconds() const { return milliseconds(longest_); }
    // When the longest began, from the start.
    double longestAtMilliseconds() const { return milliseconds(longestAt_); }
    int over16Milliseconds() const { return over_; }
    // Of the gaps over 16 ms, the most the UI thread ran in one, and when that gap began.
    double longestBusyMilliseconds() const { return milliseconds(longestBusy_); }
    double longestBusyAtMilliseconds() const { return milliseconds(longestBusyAt_); }

private:
    QTimer timer_;
    Clock::time_point started_, last_;
    Clock::duration lastCpu_{};
    Clock::duration longest_{}, longestAt_{}, longestBusy_{}, longestBusyAt_{};
    int over_ = 0;
};

// The longest gap between the wake-ups of a thread that only sleeps 1 ms at a time: what any thread of
// the machine is held, as a baseline for the UI thread's stalls.
class SleeperWatch {
public:
    void start() {
        thread_ = std::jthread([this](std::stop_token stop) {
            Clock::duration longest{};
            auto last = Clock::now();
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto now = Clock::now();
                longest = std::max(longest, now - last);
                last = now;
            }
            longest_ = longest;
        });
    }
    void stop() { thread_ = {}; }
    double longestMilliseconds() const { return milliseconds(longest_); }

private:
    std::jthread thread_;
    Clock::duration longest_{};
};

// Counts the frames of one kind that the preview was told about, and when the first and last came.
struct FrameCount {
    int32_t count = 0;
    Clock::time_point first{}, last{};

    void add() {
        last = Clock::now();
        if (count++ == 0)
            first = last;
    }
    double rate() const { return count > 1 ? (count - 1) / seconds(last - first) : 0.0; }
};

double memcpyMilliseconds(size_t bytes) {
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    return Bench::medianMilliseconds([&] { std::memcpy(to.data(), from.data(), bytes); });
}

Component::PreviewEditComponent* findPreview() {
    for (Window::WindowClient* client : Window::WindowService::instance()->dock().clients())
        if (auto* pane = dynamic_cast<Component::PreviewEditComponent*>(client))
            return pane;
    return nullptr;
}

// The steps, one after the other on the UI loop, for each scene: render only, playback, the paint, the
// scrub.
class PreviewBench {
public:
    explicit PreviewBench(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void start() {
        preview_ = findPreview();
        player_ = System::findService<Render::MoviePlayer>();
        if (!preview_ || !player_) {
            std::printf("Preview benchmark: the editor has no preview or no player\n");
            finish(false);
            return;
        }
        Event::EventService& events = *Event::EventService::instance();
        events.videoRenderedListeners.add(this, [this](Render::RenderTaskType kind, int) {
            (kind == Render::RenderTaskType::Playback ? played_ : scrubbed_).add();
        });
        events.playStateListeners.add(this, [this](bool playing) {
            if (!playing && !stopped_) {
                stopped_ = true;
                QTimer::singleShot(0, [this] { afterPlayback(); });
            }
        });
        scrubTimer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&scrubTimer_, &QTimer::timeout, [this] { scrubStep(); });
        startScene();
    }

    bool succeeded() const { return succeeded_; }

private:
    const PlayedScene& scene() const { return playedScenes[sceneIndex_]; }

    void startScene() {
        Edit::EditService& edit = *Edit::EditService::instance();
        if (!scene().build(*edit.currentScene(), folder_)) {
            nextScene();
            return;
        }
        const auto begin = Clock::now();
        Bench::renderFrames(*Render::RenderVideoWorker::instance(), 0, frames, 4);
        renderOnly_ = frames / seconds(Clock::now() - begin);
        // Play once the loop has drained what the render left and the window has had its first paint, as a
        // user's play would find it.
        QTimer::singleShot(settleMilliseconds, [this] { startPlaying(); });
    }

    void startPlaying() {
        Edit::EditService& edit = *Edit::EditService::instance();
        played_ = {};
        scrubbed_ = {};
        stopped_ = false;
        step_ = 0;
        edit.currentScene()->cursorFrame = 0;
        stalls_.start();
        sleeper_.start();
        const auto playing = Clock::now();
        player_->play(true);
        playCall_ = milliseconds(Clock::now() - playing);
    }

    void nextScene() {
        if (++sceneIndex_ < std::size(playedScenes)) {
            QTimer::singleShot(0, [this] { startScene(); });
            return;
        }
        Event::EventService::instance()->removeListeners(this);
        finish(playedAny_);
    }

    void afterPlayback() {
        stalls_.stop();
        sleeper_.stop();
        longestStall_ = stalls_.longestMilliseconds();
        if (load_) {
            reportLoaded();
            return;
        }
        longestStallAt_ = stalls_.longestAtMilliseconds();
        stallsOver16_ = stalls_.over16Milliseconds();
        longestBusy_ = stalls_.longestBusyMilliseconds();
        longestBusyAt_ = stalls_.longestBusyAtMilliseconds();
        paint_ = Bench::medianMilliseconds([this] { preview_->view().procPaint(); });
        scrubbed_ = {};
        scrubStart_ = Clock::now();
        scrubTimer_.start(1000 / 60);
    }

    void scrubStep() {
        Edit::EditService::instance()->setCurrentFrame(step_ * scrubFrameStep);
        if (++step_ < scrubSteps)
            return;
        scrubTimer_.stop();
        scrubEnd_ = Clock::now();
        // The last step's frame may still be on its way.
        QTimer::singleShot(500, [this] { report(); });
    }

    void report() {
        const double copy = memcpyMilliseconds(size_t(width) * height * 4);
        const double shownAim = std::min(29.5, 0.9 * renderOnly_);
        const int dropped = int(frames - played_.count);
        std::printf("Preview benchmark: %dx%d at %d fps, %d frames of %s\n", int(width), int(height),
                    int(rate), int(frames), scene().name);
        std::printf("  load average %.1f\n", Bench::loadAverage());
        std::printf("  playback  %5.1f frames shown per second, %d of %d dropped (aim >= %.1f); render only "
                    "%.1f fps\n",
                    played_.rate(), dropped, int(frames), shownAim, renderOnly_);
        std::printf("  paint of a shown frame %.2f ms, %.1fx a memcpy of the frame (%.3f ms; aim <= 12x)\n",
                    paint_, paint_ / copy, copy);
        std::printf(
            "  longest UI-thread stall during playback %.1f ms, %.0f ms after play; %d over 16 ms (aim: "
            "none)\n",
            longestStall_, longestStallAt_, stallsOver16_);
        std::printf(
            "  in those over 16 ms the UI thread ran at most %.1f ms, %.0f ms after play (the rest it "
            "waited)\n",
            longestBusy_, longestBusyAt_);
        std::printf("  a plain thread sleeping 1 ms at a time meanwhile: longest gap %.1f ms\n",
                    sleeper_.longestMilliseconds());
        std::printf("  the call that starts playback took %.1f ms\n", playCall_);
        const double scrubRate = scrubbed_.count / seconds(scrubEnd_ - scrubStart_);
        std::printf("  scrub of %d steps at 60 per second: %.1f edit frames shown per second (aim >= %.1f)\n",
                    scrubSteps, scrubRate, 0.9 * std::min(60.0, renderOnly_));
        std::printf("  goal: 30 fps, 0 dropped, stall <= 16 ms\n");
        const std::string name = std::string("preview of ") + scene().name;
        Bench::summary(name + ", fps shown / goal", played_.rate(), "goal", rate);
        Bench::summary(name + ", frames dropped", dropped);
        Bench::summary(name + ", longest stall ms / goal", longestStall_, "goal", 16);
        playedAny_ = playedAny_ || played_.count > 0;
        // The same playback again with the machine busy beside it.
        quietRate_ = played_.rate();
        load_.emplace(loadThreads);
        QTimer::singleShot(settleMilliseconds, [this] { startPlaying(); });
    }

    void reportLoaded() {
        const int threads = load_->threads();
        load_.reset();
        const int dropped = int(frames - played_.count);
        std::printf("  under load (%d busy threads beside): %5.1f frames shown per second, %d of %d dropped, "
                    "%.2fx the quiet rate (aim >= 0.9x); longest UI-thread stall %.1f ms\n",
                    threads, played_.rate(), dropped, int(frames),
                    quietRate_ > 0 ? played_.rate() / quietRate_ : 0, longestStall_);
        const std::string name = std::string("preview of ") + scene().name;
        Bench::summary(name + " under load, fps shown / quiet", played_.rate(), "quiet", quietRate_);
        Bench::summary(name + " under load, frames dropped", dropped);
        nextScene();
    }

    void finish(bool succeeded) {
        succeeded_ = succeeded;
        Window::WindowService::instance()->close();
    }

    const std::filesystem::path folder_;
    Component::PreviewEditComponent* preview_ = nullptr;
    Render::MoviePlayer* player_ = nullptr;
    size_t sceneIndex_ = 0;
    StallWatch stalls_;
    SleeperWatch sleeper_;
    QTimer scrubTimer_;
    FrameCount played_, scrubbed_;
    Clock::time_point scrubStart_, scrubEnd_;
    int step_ = 0;
    double renderOnly_ = 0, paint_ = 0, longestStall_ = 0, longestStallAt_ = 0;
    double longestBusy_ = 0, longestBusyAt_ = 0;
    int stallsOver16_ = 0;
    double playCall_ = 0;
    bool stopped_ = false;
    bool playedAny_ = false;
    double quietRate_ = 0;
    std::optional<Bench::BusyLoad> load_; // while the scene plays a second time under load
    bool succeeded_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("ALSOFT_DRIVERS"))
        qputenv("ALSOFT_DRIVERS", "null");
    QApplication application(argc, argv);
    const Bench::ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    // The option files sit beside the program; settings and data go to the scratch folder.
    System::FileName::initializeVariableList(QCoreApplication::applicationDirPath().toStdU16String(),
                                             (folder / "home").u16string());
    App::answerNothing();

    App::UiLoopAdapter ui;
    PreviewBench bench(folder);
    Window::StartupHost host;
    host.ui = &ui;
    host.runLoop = [&ui] { ui.loop().run(); };
    host.after["ResourceHolder"] = [] {
        return std::static_pointer_cast<void>(std::make_shared<App::ResourceListsAdapter>(
            *Media::Direct2DService::Get().fontManager, Resource::ResourceHolder::Get().figures,
            Resource::ResourceHolder::Get().transitions));
    };
    App::addPanes(host);
    host.after["StartupListeners"] = [&] {
        ui.loop().post([&bench] { bench.start(); });
        return std::shared_ptr<void>();
    };
    const int result = Window::runApplication(host);
    return result == 0 && bench.succeeded() ? 0 : 1;
}
