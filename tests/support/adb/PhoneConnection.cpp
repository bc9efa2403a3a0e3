#include "PhoneConnection.h"

#include <QRegularExpression>
#include <QStringList>

namespace lumatra::testing {

using namespace std::chrono_literals;

bool listsDevice(const QString& devicesOutput, const QString& serial, const QString& state)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString& line : devicesOutput.split(QLatin1Char('\n'))) {
        const QStringList words = line.split(whitespace, Qt::SkipEmptyParts);
        if (words.size() >= 2 && words[0] == serial && words[1] == state)
            return true;
    }
    return false;
}

Task<bool> connectPhone(ADBTools& tools, QString address, std::chrono::milliseconds limit,
                        Clock& clock)
{
    const auto deadline = clock.now() + limit;
    co_await tools.ensureServer();
    const QStringList connect{QStringLiteral("connect"), address};
    const auto connected = co_await tools.command(connect, std::nullopt, 15s);
    if (connected.status != 0 || !connected.output.contains(QStringLiteral("connected to ")))
        co_return false;
    // The server lists the phone once the CNXN exchange is through, which
    // may come a moment after connect has answered.
    const QStringList devices{QStringLiteral("devices")};
    while (clock.now() < deadline) {
        const auto listed = co_await tools.command(devices, std::nullopt, 5s);
        if (listed.status == 0 && listsDevice(listed.output, address))
            co_return true;
        co_await clock.sleep(20ms);
    }
    co_return false;
}

} // namespace lumatra::testing
