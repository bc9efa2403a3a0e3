#include "XServer.h"

#include "support/base/EventLoopWait.h"
#include "tools/process/CommandExecution.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <stdexcept>

namespace lumatra::testing {

namespace {

const QStringList systemFolders{"/usr/bin", "/bin"};

QString program(const QString& name)
{
    return QStandardPaths::findExecutable(name, systemFolders);
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

std::optional<QString> XServer::unavailableReason()
{
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (program(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("needs %1 (packages xvfb xdotool)").arg(QLatin1String(tool));
    }
    return std::nullopt;
}

XServer::XServer(QSize size)
{
    if (!runtime_.isValid())
        fail(QStringLiteral("cannot make a runtime folder for Xvfb"));
    // -displayfd 1: the server chooses a free display and writes its number
    // to our output once it accepts clients. -noreset: a server with no
    // client left would otherwise drop what tests set up, monitors included.
    const QString screen = QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height());
    const QStringList arguments{"-displayfd", "1",       "-nolisten", "tcp",
                                "-noreset",   "-screen", "0",         screen};
    Environment environment{{"PATH", systemFolders.join(u':')},
                            {"XDG_RUNTIME_DIR", runtime_.path()}};
    server_ = std::make_unique<ChildProcess>(
        ChildProcess::Launch{program("Xvfb"), arguments, environment, ChildProcess::Input::null,
                             ChildProcess::Output::merged});
    QByteArray output;
    server_->setOutputHandler([&output](const QByteArray& bytes) { output += bytes; });
    static const QRegularExpression number(QStringLiteral("^(\\d+)$"),
                                           QRegularExpression::MultilineOption);
    QRegularExpressionMatch match;
    const bool ready = waitUntil(
        [&] {
            match = number.match(QString::fromUtf8(output));
            return match.hasMatch() || !server_->isRunning();
        },
        20s);
    server_->setOutputHandler({});
    if (!ready || !match.hasMatch()) {
        server_.reset();
        fail(QStringLiteral("Xvfb did not start: %1").arg(QString::fromUtf8(output).trimmed()));
    }
    display_ = u':' + match.captured(1);
    exported_ = std::make_unique<ScopedEnvironment>(Environment{
        {"DISPLAY", display_},
        {"XDG_RUNTIME_DIR", runtime_.path()},
        {"DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=") + sessionBusSocket()}});
}

XServer::~XServer()
{
    exported_.reset();
    if (!server_)
        return;
    server_->terminate();
    waitUntil([&] { return server_->exit().has_value(); }, 10s);
}

QString XServer::sessionBusSocket() const
{
    return runtime_.filePath(QStringLiteral("bus"));
}

Environment XServer::environment() const
{
    return {{"PATH", systemFolders.join(u':')},
            {"DISPLAY", display_},
            {"XDG_RUNTIME_DIR", runtime_.path()},
            {"DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=") + sessionBusSocket()}};
}

QString XServer::run(const QString& name, const QStringList& arguments) const
{
    const QString path = program(name);
    if (path.isEmpty())
        fail(QStringLiteral("%1 is not installed").arg(name));
    const auto outcome =
        runToEnd(CommandExecution::run(path, arguments, environment(), std::nullopt, 10s), 15s);
    if (!outcome || !outcome->succeeded())
        fail(QStringLiteral("%1 %2 did not finish").arg(name, arguments.join(u' ')));
    const CommandResult result = outcome->get();
    if (result.status != 0)
        fail(QStringLiteral("%1 %2: %3").arg(name, arguments.join(u' '), result.output.trimmed()));
    return result.output;
}

} // namespace lumatra::testing
