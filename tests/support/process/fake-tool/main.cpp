// The fake adb and scrcpy of the tests. It reads what to do from the JSON file
// beside it, `<argv[0]>.json` (see FakeBehaviour.h and tests/support/process/AppFolder.h),
// and appends one JSON line per run to the file named by its "record" key.

#include "FakeBehaviour.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

using lumatra::fake::FakeBehaviour;

// Read by the SIGTERM handler: the adb client being waited for, and the
// status to exit with (-1: die by the signal).
pid_t shellChild = 0;
volatile sig_atomic_t statusOnTerm = -1;
// A clean-up that takes its time: sleep, then leave a file as its proof.
int termCleanupMs = 0;
char termCleanupFile[4096] = {};

void sleepFor(int milliseconds);

void onTerm(int)
{
    // The probe must not outlive us: it may be stuck on a frozen phone.
    if (shellChild > 0)
        ::kill(shellChild, SIGTERM);
    if (termCleanupFile[0] != 0) {
        sleepFor(termCleanupMs);
        const int fd = ::open(termCleanupFile, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    if (statusOnTerm >= 0)
        ::_exit(statusOnTerm);
    ::signal(SIGTERM, SIG_DFL);
    ::raise(SIGTERM); // delivered once the handler returns
}

void installTermHandling(const FakeBehaviour& behaviour)
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (behaviour.ignoreTerm) {
        action.sa_handler = SIG_IGN;
    } else {
        statusOnTerm = behaviour.exitOnTerm.value_or(-1);
        termCleanupMs = behaviour.termCleanupMs;
        const QByteArray file = QFile::encodeName(behaviour.termCleanupFile);
        std::strncpy(termCleanupFile, file.constData(), sizeof termCleanupFile - 1);
        action.sa_handler = onTerm;
    }
    ::sigaction(SIGTERM, &action, nullptr);
}

void writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
}

QByteArray readToEnd(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

// One line, one write to an O_APPEND file: concurrent runs never interleave.
void record(const QString& path, const char* program, const QStringList& arguments,
            const std::optional<QByteArray>& input)
{
    QJsonObject environment;
    for (char** entry = environ; *entry; ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        const qsizetype equals = text.indexOf(u'=');
        if (equals > 0)
            environment.insert(text.left(equals), text.mid(equals + 1));
    }
    QJsonObject line{
        {QStringLiteral("program"), QString::fromLocal8Bit(program)},
        {QStringLiteral("argv"), QJsonArray::fromStringList(arguments)},
        {QStringLiteral("env"), environment},
        {QStringLiteral("pid"), static_cast<qint64>(::getpid())},
    };
    if (input)
        line.insert(QStringLiteral("stdin"), QString::fromUtf8(*input));
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "fake tool: cannot open record %s: %s\n", qPrintable(path),
                     std::strerror(errno));
        return;
    }
    if (::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
        std::fprintf(stderr, "fake tool: short write to record %s\n", qPrintable(path));
    ::close(fd);
}

// The serial scrcpy was given: "--serial X", "--serial=X" or "-s X".
QString serialOf(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments.at(i);
        if ((word == QLatin1String("--serial") || word == QLatin1String("-s")) &&
            i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (word.startsWith(QLatin1String("--serial=")))
            return word.mid(9);
    }
    return {};
}

// What scrcpy does first: reach the phone through $ADB and the server named
// by ADB_SERVER_SOCKET, both taken from our environment.
bool runAdbShell(const QStringList& arguments)
{
    const char* adb = std::getenv("ADB");
    const QByteArray serial = serialOf(arguments).toLocal8Bit();
    if (!adb || !*adb || serial.isEmpty())
        return false;
    const char* argv[] = {adb, "-s", serial.constData(), "shell", "true", nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM); // an ignored SIGTERM would be inherited
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int error = ::posix_spawn(&shellChild, adb, &actions, &attributes,
                                    const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        shellChild = 0;
        return false;
    }
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(shellChild, &status, 0);
    } while (waited < 0 && errno == EINTR);
    shellChild = 0;
    return waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QByteArray filler(int size)
{
    QByteArray bytes(size, '.');
    for (int i = 63; i < size; i += 64)
        bytes[i] = '\n';
    return bytes;
}

void sleepFor(int milliseconds)
{
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

// Lets a test hold the run at a point it chose. Polling is fine here: this
// is the fake's own pace, not a wait of the test.
void waitForFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    while (::access(name.constData(), F_OK) != 0)
        sleepFor(10);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]));

    QJsonObject config;
    QFile configFile(QFile::decodeName(argv[0]) + QStringLiteral(".json"));
    if (configFile.open(QIODevice::ReadOnly)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(configFile.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            std::fprintf(stderr, "fake tool: bad config %s: %s\n",
                         qPrintable(configFile.fileName()), qPrintable(error.errorString()));
            return 125;
        }
        config = document.object();
    }
    const FakeBehaviour behaviour = lumatra::fake::chooseBehaviour(config, arguments);

    // Before the record: a test that waits for the record may signal at once.
    installTermHandling(behaviour);

    std::optional<QByteArray> input;
    if (behaviour.readStdin)
        input = readToEnd(STDIN_FILENO);
    const QString recordPath = config.value(QLatin1String("record")).toString();
    if (!recordPath.isEmpty())
        record(recordPath, argv[0], arguments, input);
    if (!behaviour.waitForFile.isEmpty())
        waitForFile(behaviour.waitForFile);

    const bool reachedPhone = !behaviour.runAdbShell || runAdbShell(arguments);

    writeAll(STDOUT_FILENO, behaviour.standardOutput);
    writeAll(STDERR_FILENO, filler(behaviour.standardErrorFiller));
    writeAll(STDERR_FILENO, behaviour.standardError);
    if (!reachedPhone)
        return 2; // what scrcpy reports when the device is gone

    if (behaviour.delayMs > 0)
        sleepFor(behaviour.delayMs);
    while (behaviour.hang)
        ::pause();
    if (behaviour.signal) {
        ::signal(*behaviour.signal, SIG_DFL);
        ::raise(*behaviour.signal);
        return 128 + *behaviour.signal;
    }
    return behaviour.exitStatus;
}
