// Serves one fake phone until SIGTERM or SIGINT, for system tests and
// benchmarks that need a device outside the test process.
//
//   fake-phone [--port N] [--serial S] [--model M] [--product P] [--device D]
//              [--property NAME=VALUE]...
//              [--shell COMMAND [--stdout TEXT] [--stderr TEXT] [--exit N]]...
//              [--mirror WIDTHxHEIGHT]
//
// --mirror plays the scrcpy server with the test pattern at that size.
// --stdout, --stderr and --exit belong to the --shell before them. Once the
// phone listens, its port is printed on a line of its own.

#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <pthread.h>
#include <vector>

namespace {

struct ShellRule {
    QString command;
    QString output;
    QString errorOutput;
    int exitCode = 0;
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr, "fake-phone: %s\n", problem);
    std::exit(64);
}

} // namespace

int main(int argc, char** argv)
{
    QString serial = lumatra::testing::fakePhone::serial;
    QString model = lumatra::testing::fakePhone::model;
    QString product = lumatra::testing::fakePhone::product;
    QString device = lumatra::testing::fakePhone::device;
    quint16 port = 0;
    std::vector<std::pair<QString, QString>> properties;
    std::vector<ShellRule> rules;
    QString mirror;

    for (int i = 1; i < argc; ++i) {
        const QString flag = QString::fromLocal8Bit(argv[i]);
        if (i + 1 >= argc)
            usage("every flag takes a value");
        const QString value = QString::fromLocal8Bit(argv[++i]);
        const auto rule = [&]() -> ShellRule& {
            if (rules.empty())
                usage("--stdout, --stderr and --exit follow a --shell");
            return rules.back();
        };
        bool ok = true;
        if (flag == QLatin1String("--serial"))
            serial = value;
        else if (flag == QLatin1String("--model"))
            model = value;
        else if (flag == QLatin1String("--product"))
            product = value;
        else if (flag == QLatin1String("--device"))
            device = value;
        else if (flag == QLatin1String("--port"))
            port = value.toUShort(&ok);
        else if (flag == QLatin1String("--property") && value.contains(QLatin1Char('=')))
            properties.emplace_back(value.section(QLatin1Char('='), 0, 0),
                                    value.section(QLatin1Char('='), 1));
        else if (flag == QLatin1String("--shell"))
            rules.push_back({value, {}, {}, 0});
        else if (flag == QLatin1String("--stdout"))
            rule().output = value;
        else if (flag == QLatin1String("--stderr"))
            rule().errorOutput = value;
        else if (flag == QLatin1String("--mirror") && value.contains(QLatin1Char('x')))
            mirror = value;
        else if (flag == QLatin1String("--exit"))
            rule().exitCode = value.toInt(&ok);
        else
            usage("unknown flag");
        if (!ok)
            usage("not a number");
    }

    // Blocked before the phone's thread exists, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    lumatra::testing::FakePhone phone(serial, model, product, device);
    for (const auto& [name, value] : properties)
        phone.setProperty(name, value);
    for (const auto& rule : rules)
        phone.setShellResult(rule.command, rule.output, rule.exitCode, rule.errorOutput);
    try {
        if (!mirror.isEmpty())
            phone.setVideo(lumatra::testing::TestPatternVideo::make(
                mirror.section(QLatin1Char('x'), 0, 0).toInt(),
                mirror.section(QLatin1Char('x'), 1).toInt()));
        std::printf("%u\n", unsigned(phone.start(port)));
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fake-phone: %s\n", error.what());
        return 1;
    }
    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
