#include "NoChildLeftBehind.h"

#include "ProcessScan.h"
#include "support/base/EventLoopWait.h"

#include <QStringList>

#include <unistd.h>

namespace lumatra::testing {

NoChildLeftBehind::NoChildLeftBehind() : before_(childrenOf(::getpid())) {}

QList<pid_t> NoChildLeftBehind::strays() const
{
    QList<pid_t> left = childrenOf(::getpid());
    left.removeIf([this](pid_t pid) { return before_.contains(pid); });
    return left;
}

void NoChildLeftBehind::OnTestEnd(const ::testing::TestInfo& test)
{
    if (waitUntil([this] { return strays().isEmpty(); }, std::chrono::seconds(10)))
        return;
    QStringList pids;
    for (pid_t pid : strays())
        pids << QString::number(pid);
    ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                  << " left child processes behind: " << pids.join(u' ').toStdString();
}

} // namespace lumatra::testing
