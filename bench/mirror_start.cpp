// OURS: openRemembered, with the private server running and the remembered
// phone connected, until the real scrcpy client maps its window: it shows it
// on the first decoded frame.
// REF: the same client started bare (posix_spawn) with the arguments and the
// environment ours started it with, against the same phone, until its window
// is mapped. Both are seen the same way: the X server's MapNotify on the root.
// Interleaved, medians.
#include "BareSpawn.h"
#include "Comparison.h"
#include "RememberedPhoneModel.h"
#include "controller/MirrorModel.h"
#include "support/adb/FakePhone.h"
#include "support/adb/TestPatternVideo.h"
#include "support/base/EventLoopWait.h"
#include "support/desktop/XServer.h"
#include "support/process/AppFolder.h"
#include "support/process/ProcessScan.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <csignal>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace lumatra;
using namespace std::chrono_literals;

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// The first window mapped since `reset`, with the time the event was read and
// the pid its owner gave it (_NET_WM_PID).
class MapWatch {
public:
    bool open()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return false;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        pidAtom_ = reply ? reply->atom : 0;
        std::free(reply);
        xcb_flush(connection_);
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                      QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
        return true;
    }
    ~MapWatch()
    {
        notifier_.reset();
        if (connection_)
            xcb_disconnect(connection_);
    }

    void reset()
    {
        read();
        mapped_.reset();
        pid_ = 0;
    }
    std::optional<TimePoint> mapped() const { return mapped_; }
    pid_t pid() const { return pid_; }

private:
    void read()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && !mapped_) {
                mapped_ = std::chrono::steady_clock::now();
                pid_ = pidOf(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            }
            std::free(event);
        }
    }
    pid_t pidOf(xcb_window_t window) const
    {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(reply)));
        std::free(reply);
        return pid;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<TimePoint> mapped_;
    pid_t pid_ = 0;
};

// A NUL-separated /proc file as its words.
QStringList procWords(pid_t pid, const char* file)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList words = QString::fromUtf8(f.readAll()).split(QChar(0));
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

struct Lab {
    testing::XServer x{QSize(1280, 800)};
    testing::AppFolder folder;
    testing::FakePhone phone;
    QTemporaryDir settings;
    bench::RememberedPhoneModel controller;
    MirrorModel* model = nullptr;
    MapWatch watch;

    bool start()
    {
        folder.useRealAdb();
        if (!folder.useRealScrcpy() || !watch.open())
            return false;
        phone.setVideo(testing::TestPatternVideo::make(360, 640));
        phone.start();
        if (!controller.start(folder, phone, settings.filePath(QStringLiteral("Lumatra.conf"))))
            return false;
        model = controller.model.get();
        return true;
    }

    // Waits for the window of a client started at `start`; its time in
    // milliseconds, or a negative one when none came.
    double firstFrame(TimePoint start, const char* who)
    {
        if (!testing::waitUntil([&] { return watch.mapped().has_value(); }, 30s)) {
            std::fprintf(stderr, "mirror_start: %s: no window (%s)\n", who,
                         model ? qPrintable(model->status().key()) : "");
            return -1;
        }
        return std::chrono::duration<double, std::milli>(*watch.mapped() - start).count();
    }

    // The phone's server is gone before the next run.
    void settle() { testing::waitUntil([&] { return !phone.mirrorServerRunning(); }, 10s); }

    // One open by the user; its time in milliseconds, or a negative one.
    double open(QStringList* arguments = nullptr, QStringList* environment = nullptr)
    {
        watch.reset();
        const auto start = std::chrono::steady_clock::now();
        model->openRemembered();
        const double elapsed = firstFrame(start, "ours");
        const pid_t pid = watch.pid();
        if (arguments && pid > 0) {
            *arguments = procWords(pid, "cmdline");
            *environment = procWords(pid, "environ");
        }
        model->closeMirror();
        if (pid > 0)
            testing::waitUntil([&] { return !testing::isAlive(pid); }, 10s);
        settle();
        return elapsed;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int runs = 15;

    if (const auto reason = testing::XServer::unavailableReason()) {
        std::fprintf(stderr, "mirror_start: %s\n", qPrintable(*reason));
        return 1;
    }
    if (const auto reason = testing::AppFolder::realScrcpyUnavailable()) {
        std::fprintf(stderr, "mirror_start: %s\n", qPrintable(*reason));
        return 1;
    }
    Lab lab;
    if (!lab.start()) {
        std::fprintf(stderr, "mirror_start: the fake phone or the X server is not usable\n");
        return 1;
    }
    // One open gives the reference its arguments and environment.
    QStringList arguments;
    QStringList words;
    if (lab.open(&arguments, &words) < 0 || arguments.isEmpty()) {
        std::fprintf(stderr, "mirror_start: the first open showed no mirror\n");
        return 1;
    }
    Environment environment;
    for (const QString& word : words) {
        const qsizetype at = word.indexOf(u'=');
        if (at > 0)
            environment.insert(word.left(at), word.mid(at + 1));
    }
    const QString program = arguments.takeFirst();
    const bench::BareSpawn scrcpy(program, arguments, environment);

    auto reference = [&] {
        lab.watch.reset();
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = scrcpy.launchDetached();
        const double elapsed = lab.firstFrame(start, "reference");
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        lab.settle();
        return elapsed;
    };

    std::printf("mirror_start: scrcpy %s\n", qPrintable(arguments.join(u' ')));
    bench::Comparison comparison("mirror_start");
    comparison.interleave(
        runs, [&] { return lab.open(); }, reference);
    comparison.report();
    lab.model->shutdown();
    return 0;
}
