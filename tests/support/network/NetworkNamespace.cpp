#include "NetworkNamespace.h"

#include "support/base/EventLoopWait.h"
#include "tools/process/CommandExecution.h"

#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <stdexcept>

namespace lumatra::testing {

namespace {

const QString ipProgram = QStringLiteral("/usr/sbin/ip");

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

QString runIp(const QStringList& arguments, const std::optional<QString>& input = std::nullopt)
{
    const auto outcome = runToEnd(CommandExecution::run(ipProgram, arguments,
                                                        {{"PATH", "/usr/sbin:/usr/bin:/bin"}},
                                                        input, 15s),
                                  20s);
    if (!outcome || !outcome->succeeded())
        fail(QStringLiteral("ip %1: did not finish").arg(arguments.join(u' ')));
    const CommandResult result = outcome->get();
    if (result.status != 0)
        fail(QStringLiteral("ip %1: %2").arg(arguments.join(u' '), result.output.trimmed()));
    return result.output;
}

} // namespace

std::optional<QString> NetworkNamespace::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root for network namespaces");
    if (!QFile::exists(ipProgram))
        return QStringLiteral("needs ip (package iproute2)");
    return std::nullopt;
}

NetworkNamespace::NetworkNamespace()
{
    static int made = 0;
    name_ = QStringLiteral("lumatra-net-%1-%2").arg(::getpid()).arg(++made);
    runIp({"netns", "add", name_});
}

NetworkNamespace::~NetworkNamespace()
{
    try {
        runIp({"netns", "del", name_});
    } catch (const std::exception&) {
        // Nothing more to do than leave it; the name is ours alone.
    }
}

QString NetworkNamespace::ip(const QStringList& arguments) const
{
    return runIp(QStringList{"-n", name_} + arguments);
}

void NetworkNamespace::ipBatch(const QStringList& lines) const
{
    runIp({"-n", name_, "-batch", "-"}, lines.join(u'\n') + u'\n');
}

int NetworkNamespace::inside(const std::function<int()>& make) const
{
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const QByteArray path = QFile::encodeName(QStringLiteral("/run/netns/") + name_);
    const int target = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (home < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
        ::close(home);
        ::close(target);
        fail(QStringLiteral("cannot enter %1").arg(name_));
    }
    const auto leave = [&] {
        const bool back = ::setns(home, CLONE_NEWNET) == 0;
        ::close(home);
        ::close(target);
        return back;
    };
    int made = 0;
    try {
        made = make();
    } catch (...) {
        leave(); // a failed step must not leave the test in the namespace
        throw;
    }
    if (!leave())
        fail(QStringLiteral("cannot leave %1").arg(name_));
    return made;
}

} // namespace lumatra::testing
