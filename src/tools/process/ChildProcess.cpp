#include "ChildProcess.h"

#include "ToolLog.h"
#include "async/Clock.h"
#include "async/FdWatch.h"

#include <QCoreApplication>
#include <QStringEncoder>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace lumatra {

namespace {

// glibc 2.36 declares the pidfd calls without C linkage; the raw system calls
// are the portable way on Debian 12.
int openPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int signalPidFd(int fd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0));
}

// How the child behind `pidFd` ended, reaping it; none while it runs (with
// WNOHANG). A child someone else reaped has ended too, how is lost.
std::optional<ProcessExit> collectEnd(int pidFd, int options)
{
    siginfo_t info{};
    while (waitid(static_cast<idtype_t>(P_PIDFD), pidFd, &info, WEXITED | options) != 0) {
        if (errno != EINTR)
            return ProcessExit{ProcessExit::exited, -1};
    }
    if (info.si_pid == 0)
        return std::nullopt;
    return info.si_code == CLD_EXITED ? ProcessExit{ProcessExit::exited, info.si_status}
                                      : ProcessExit{ProcessExit::signalled, info.si_status};
}

void waitForEnd(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

// A write to a pipe whose reader is gone raises SIGPIPE in the writing
// thread. Block it around the write and take the pending signal back, so the
// write just fails with EPIPE and the app's signal state is left as it was.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size)
{
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !wasPending) {
        const timespec zero{};
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

// Closes every descriptor from 3 up; only system calls, for the vforked child.
void closeInheritedDescriptors()
{
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0)
        return;
    rlimit files{};
    const int highest = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                            ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 1
                            : 1 << 16;
    for (int fd = 3; fd <= highest; ++fd)
        ::close(fd);
}

// Starts `path` the way posix_spawn does (vfork; only system calls in the
// child until exec), plus what posix_spawn cannot do: the child is killed
// when the app dies without ending it (a crash, SIGKILL), so no tool outlives
// the app. `fds` become the child's standard input, output and error, every
// other descriptor is closed, signals are back to their defaults and
// unblocked, and the child leads a process group of its own.
// Returns the pid, or -1 with `error` set.
pid_t spawnChild(const char* path, char* const argv[], char* const envp[], const int fds[3],
                 int& error)
{
    sigset_t all, previous;
    sigfillset(&all);
    // No handler of the app may run in the child, which shares its memory.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = ::getpid();
    volatile int childError = 0;
    const pid_t pid = ::vfork();
    if (pid == 0) {
        for (int signal = 1; signal < NSIG; ++signal)
            ::signal(signal, SIG_DFL);
        for (int target = 0; target < 3; ++target) {
            if (::dup2(fds[target], target) < 0) {
                childError = errno;
                ::_exit(127);
            }
        }
        closeInheritedDescriptors();
        // Nothing can clean up after a crashed app, and a child that ignores
        // SIGTERM would outlive it.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::setpgid(0, 0) != 0) {
            childError = errno;
            ::_exit(127);
        }
        if (::getppid() != parent) {
            childError = ESRCH;
            ::_exit(127);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(path, argv, envp);
        childError = errno;
        ::_exit(127);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        error = forkError;
        return -1;
    }
    if (childError != 0) {
        waitForEnd(pid);
        error = childError;
        return -1;
    }
    return pid;
}

// The child moves its streams onto 0, 1 and 2 in turn, so none of them may
// already sit there (as when the app was started with a stream closed).
int aboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// The null device for every child's unused streams, opened once (read and
// write) and kept: two system calls less per child. Close-on-exec, and the
// child closes it with the rest anyway. -1 while it cannot be opened.
int nullDevice()
{
    static int fd = -1;
    if (fd < 0)
        fd = aboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC));
    return fd;
}

// Strings as execve takes them: UTF-8, each ending in NUL, in one block
// sized up front (a child's environment is dozens of them, for every command).
class ExecStrings {
public:
    // Room for `count` strings of `units` UTF-16 code units in all.
    ExecStrings(qsizetype units, qsizetype count) : text_(static_cast<size_t>(3 * units + 2 * count))
    {
        starts_.reserve(static_cast<size_t>(count));
    }

    void add(QStringView text)
    {
        starts_.push_back(end_);
        write(text);
        text_[end_++] = '\0';
    }
    // "name=value"
    void add(QStringView name, QStringView value)
    {
        starts_.push_back(end_);
        write(name);
        text_[end_++] = '=';
        write(value);
        text_[end_++] = '\0';
    }

    // Valid while this object is, ending in a null pointer.
    std::vector<char*> pointers()
    {
        std::vector<char*> out;
        out.reserve(starts_.size() + 1);
        for (size_t start : starts_)
            out.push_back(text_.data() + start);
        out.push_back(nullptr);
        return out;
    }

private:
    // At most three bytes for each UTF-16 unit.
    void write(QStringView text)
    {
        end_ = static_cast<size_t>(encoder_.appendToBuffer(text_.data() + end_, text) - text_.data());
    }

    QStringEncoder encoder_{QStringEncoder::Utf8};
    std::vector<char> text_;
    size_t end_ = 0;
    std::vector<size_t> starts_;
};

ExecStrings argumentStrings(const QString& program, const QStringList& arguments)
{
    qsizetype units = program.size();
    for (const auto& argument : arguments)
        units += argument.size();
    ExecStrings strings(units, arguments.size() + 1);
    strings.add(program);
    for (const auto& argument : arguments)
        strings.add(argument);
    return strings;
}

ExecStrings environmentStrings(const Environment& environment)
{
    qsizetype units = 0;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        units += it.key().size() + it.value().size();
    ExecStrings strings(units, environment.size());
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        strings.add(it.key(), it.value());
    return strings;
}

} // namespace

class ChildProcess::Core : public std::enable_shared_from_this<ChildProcess::Core> {
public:
    explicit Core(const Launch& launch);
    ~Core();

    void terminate();
    void writeInput(const QByteArray& bytes);
    void closeInput();
    void orphan();
    void kill();
    bool hasEnded() const;
    void askToEnd();
    int pidFd() const { return pidFd_; }

    pid_t pid = -1;
    QString program;
    std::optional<ProcessExit> exit;
    // Shared so that a handler destroying its owner is not destroyed while it runs.
    std::shared_ptr<const std::function<void(const QByteArray&)>> onOutput;
    std::function<void(ProcessExit)> onExit;

    static std::set<Core*>& live();
    static std::set<std::shared_ptr<Core>>& orphans();

private:
    void spawn(const Launch& launch);
    void readOutput();
    void flushInput();
    void reap();

    int pidFd_ = -1;
    int outFd_ = -1;
    int inFd_ = -1;
    FdWatch exitWatch_;
    FdWatch outWatch_;
    FdWatch inWatch_;
    QByteArray pendingInput_;
    bool closeInputWhenDone_ = false;
    bool terminateSent_ = false;
    bool orphaned_ = false;
    std::unique_ptr<Clock::Timer> killTimer_;
};

std::set<ChildProcess::Core*>& ChildProcess::Core::live()
{
    static std::set<Core*> cores;
    return cores;
}

std::set<std::shared_ptr<ChildProcess::Core>>& ChildProcess::Core::orphans()
{
    static std::set<std::shared_ptr<Core>> cores;
    return cores;
}

ChildProcess::Core::Core(const Launch& launch) : program(launch.program)
{
    // The kernel ties the parent-death signal to the spawning thread.
    if (!MainThread::isCurrent())
        qFatal("Cannot start %s: child processes are started on the main thread only",
               qUtf8Printable(program));
    static const bool reaperInstalled = [] {
        // Built before the exit hooks are registered, so they outlive them.
        live();
        orphans();
        // Inherited as ignored, SIGCHLD would make the kernel reap our
        // children itself, and their ends could never be reported.
        ::signal(SIGCHLD, SIG_DFL);
        qAddPostRoutine(&ChildProcess::reapAll);
        std::atexit(&ChildProcess::reapAll);
        return true;
    }();
    (void)reaperInstalled;
    spawn(launch);
    live().insert(this);
}

ChildProcess::Core::~Core()
{
    live().erase(this);
    exitWatch_.reset();
    outWatch_.reset();
    inWatch_.reset();
    closeFd(pidFd_);
    closeFd(outFd_);
    closeFd(inFd_);
}

void ChildProcess::Core::spawn(const Launch& launch)
{
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    auto cleanup = [&] {
        for (int& fd : {std::ref(inPipe[0]), std::ref(inPipe[1]), std::ref(outPipe[0]),
                        std::ref(outPipe[1])})
            closeFd(fd);
    };
    if (launch.input == Input::pipe && ::pipe2(inPipe, O_CLOEXEC) != 0)
        throw LaunchError(LaunchError::inputPipe, errno, "input pipe");
    if (launch.output != Output::null && ::pipe2(outPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        cleanup();
        throw LaunchError(LaunchError::outputPipe, error, "output pipe");
    }

    const int null = nullDevice();
    inPipe[0] = aboveStandardStreams(inPipe[0]);
    outPipe[1] = aboveStandardStreams(outPipe[1]);
    int fds[3] = {inPipe[0] >= 0 ? inPipe[0] : null, null, null};
    if (launch.output == Output::merged)
        fds[1] = fds[2] = outPipe[1];
    else if (launch.output == Output::errorOnly)
        fds[2] = outPipe[1];

    auto argv = argumentStrings(launch.program, launch.arguments);
    auto envp = environmentStrings(launch.environment);
    const auto argvPointers = argv.pointers();
    int error = 0;
    pid = spawnChild(argvPointers[0], argvPointers.data(), envp.pointers().data(), fds, error);
    closeFd(inPipe[0]);
    closeFd(outPipe[1]);
    if (pid < 0) {
        qCWarning(lcTools, "Cannot start %s: %s (errno %d)", argvPointers[0],
                  std::strerror(error), error);
        cleanup();
        throw LaunchError(LaunchError::spawn, error, "spawn");
    }

    pidFd_ = openPidFd(pid);
    if (pidFd_ < 0) {
        const int openError = errno;
        qCWarning(lcTools, "Cannot watch %s: pidfd_open failed: %s (errno %d)", argvPointers[0],
                  std::strerror(openError), openError);
        ::kill(pid, SIGKILL);
        waitForEnd(pid);
        cleanup();
        throw LaunchError(LaunchError::spawn, openError, "pidfd_open");
    }
    inFd_ = inPipe[1];
    outFd_ = outPipe[0];
    if (inFd_ >= 0)
        fcntl(inFd_, F_SETFL, O_NONBLOCK);
    if (outFd_ >= 0) {
        fcntl(outFd_, F_SETFL, O_NONBLOCK);
        outWatch_ = watchFd(outFd_, QSocketNotifier::Read, [this] { readOutput(); });
    }
    exitWatch_ = watchFd(pidFd_, QSocketNotifier::Read, [this] { reap(); });
}

void ChildProcess::Core::readOutput()
{
    auto self = shared_from_this();
    char buffer[65536];
    while (outFd_ >= 0) {
        const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        if (n > 0) {
            if (const auto handler = onOutput)
                (*handler)(QByteArray(buffer, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno != EAGAIN) {
            outWatch_.reset();
            closeFd(outFd_);
        }
        break;
    }
}

void ChildProcess::Core::reap()
{
    auto self = shared_from_this();
    exit = collectEnd(pidFd_, WNOHANG);
    if (!exit)
        return;
    exitWatch_.reset();
    killTimer_.reset();
    // Whatever the child wrote before it ended is in the pipe now. A grandchild
    // holding the pipe open must not keep the exit from being reported.
    readOutput();
    outWatch_.reset();
    closeFd(outFd_);
    inWatch_.reset();
    closeFd(inFd_);
    if (orphaned_) {
        MainThread::afterCallback([self] { orphans().erase(self); });
        return;
    }
    if (auto handler = std::exchange(onExit, {}))
        handler(*exit);
}

void ChildProcess::Core::askToEnd()
{
    if (exit || terminateSent_)
        return;
    terminateSent_ = true;
    signalPidFd(pidFd_, SIGTERM);
}

void ChildProcess::Core::terminate()
{
    if (exit || terminateSent_)
        return;
    askToEnd();
    std::weak_ptr<Core> weak = weak_from_this();
    auto& clock = Clock::system();
    try {
        killTimer_ = clock.schedule(clock.now() + terminationGrace, [weak] {
            if (auto core = weak.lock(); core && !core->exit) {
                qCWarning(lcTools, "Killed %s (pid %d): it ignored the termination request",
                          qUtf8Printable(core->program), core->pid);
                core->kill();
            }
        });
    } catch (const std::exception& error) {
        qCWarning(lcTools, "Killed %s (pid %d) at once: no grace timer (%s)",
                  qUtf8Printable(program), pid, error.what());
        kill();
    }
}

bool ChildProcess::Core::hasEnded() const
{
    // WNOWAIT leaves the child for `reap`, which reports it. A child someone
    // else reaped (ECHILD) has ended too.
    siginfo_t info{};
    if (exit)
        return true;
    if (waitid(static_cast<idtype_t>(P_PIDFD), pidFd_, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR;
    return info.si_pid != 0;
}

void ChildProcess::Core::kill()
{
    if (!exit)
        signalPidFd(pidFd_, SIGKILL);
}

void ChildProcess::Core::writeInput(const QByteArray& bytes)
{
    if (inFd_ < 0)
        return;
    pendingInput_ += bytes;
    flushInput();
}

void ChildProcess::Core::closeInput()
{
    closeInputWhenDone_ = true;
    flushInput();
}

void ChildProcess::Core::flushInput()
{
    while (inFd_ >= 0 && !pendingInput_.isEmpty()) {
        const ssize_t n = writeWithoutSigpipe(inFd_, pendingInput_.constData(),
                                              static_cast<size_t>(pendingInput_.size()));
        if (n > 0) {
            pendingInput_.remove(0, n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!inWatch_)
                inWatch_ = watchFd(inFd_, QSocketNotifier::Write, [this] { flushInput(); });
            return;
        } else {
            // The child stopped reading: what it did not take is dropped.
            pendingInput_.clear();
            closeInputWhenDone_ = true;
        }
    }
    if (pendingInput_.isEmpty() && closeInputWhenDone_) {
        inWatch_.reset();
        closeFd(inFd_);
    }
}

void ChildProcess::Core::orphan()
{
    onOutput = {};
    onExit = {};
    if (exit)
        return;
    orphaned_ = true;
    terminate();
    orphans().insert(shared_from_this());
}

ChildProcess::ChildProcess(const Launch& launch) : core_(std::make_shared<Core>(launch))
{
}

ChildProcess::~ChildProcess()
{
    core_->orphan();
}

pid_t ChildProcess::pid() const { return core_->pid; }
bool ChildProcess::isRunning() const { return !core_->hasEnded(); }
std::optional<ProcessExit> ChildProcess::exit() const { return core_->exit; }

void ChildProcess::setOutputHandler(std::function<void(const QByteArray&)> handler)
{
    core_->onOutput =
        handler ? std::make_shared<const std::function<void(const QByteArray&)>>(std::move(handler))
                : nullptr;
}

void ChildProcess::setExitHandler(std::function<void(ProcessExit)> handler)
{
    core_->onExit = std::move(handler);
}

void ChildProcess::writeInput(const QByteArray& bytes) { core_->writeInput(bytes); }
void ChildProcess::closeInput() { core_->closeInput(); }
void ChildProcess::terminate() { core_->terminate(); }

void ChildProcess::reapAll()
{
    std::vector<Core*> running;
    for (Core* core : Core::live()) {
        if (!core->exit) {
            core->askToEnd();
            running.push_back(core);
        }
    }
    // No event loop any more: wait on the pidfds themselves for the grace.
    const auto deadline = std::chrono::steady_clock::now() + terminationGrace;
    std::vector<pollfd> waiting;
    for (;;) {
        waiting.clear();
        for (Core* core : running) {
            if (!core->exit)
                waiting.push_back({core->pidFd(), POLLIN, 0});
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (waiting.empty() || left <= std::chrono::milliseconds::zero())
            break;
        const int ready =
            ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno != EINTR)
            break;
        for (const pollfd& entry : waiting) {
            for (Core* core : running) {
                if (entry.revents != 0 && core->pidFd() == entry.fd)
                    core->exit = collectEnd(entry.fd, 0);
            }
        }
    }
    for (Core* core : running) {
        if (core->exit)
            continue;
        qCWarning(lcTools, "Killed %s (pid %d) at exit: it did not end in time",
                  qUtf8Printable(core->program), core->pid);
        core->kill();
        core->exit = collectEnd(core->pidFd(), 0);
    }
    Core::orphans().clear();
}

} // namespace lumatra
