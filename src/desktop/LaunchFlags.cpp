#include "LaunchFlags.h"

namespace lumatra {

namespace {
const QString externalDisplayFlag = QStringLiteral("--external-display");
const QString showConnectionFlag = QStringLiteral("--show-connection");
const QString openMirrorFlag = QStringLiteral("--open-mirror");
} // namespace

LaunchFlags LaunchFlags::parse(const QStringList& arguments)
{
    LaunchFlags flags;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == externalDisplayFlag) {
            flags.externalDisplay = true;
        } else if (argument == showConnectionFlag) {
            flags.showConnection = true;
        } else if (argument == openMirrorFlag) {
            flags.openMirror = true;
        } else if (argument == u"--help" || argument == u"-h") {
            flags.help = true;
        } else if (argument == u"--version") {
            flags.version = true;
        } else if (argument == u"--check-tools") {
            flags.checkTools = true;
        } else if (argument == u"--install-tools") {
            flags.installTools = true;
        } else if ((argument == u"-session" || argument == u"--session") &&
                   i + 1 < arguments.size()) {
            ++i;
        } else {
            flags.error = argument.startsWith(u'-')
                              ? QStringLiteral("unknown option '%1'").arg(argument)
                              : QStringLiteral("unexpected argument '%1'").arg(argument);
            return flags;
        }
    }
    return flags;
}

QString LaunchFlags::usage()
{
    return QStringLiteral(
        "Usage: lumatra [--external-display] [--show-connection] [--open-mirror]\n"
        "Mirrors an Android phone over Wi-Fi from the tray.\n"
        "\n"
        "  --external-display  prefer an external display for the mirror (saved)\n"
        "  --show-connection   show the connection window\n"
        "  --open-mirror       open or close the mirror, as Ctrl+Alt+Super+G does\n"
        "  --check-tools       check adb and scrcpy and exit\n"
        "  --install-tools     download scrcpy with a matching adb into your tools\n"
        "                      folder, check the tools and exit\n"
        "  --help              show this help and exit\n"
        "  --version           show the version and exit\n"
        "\n"
        "When Lumatra already runs, it acts on the flags and this launch ends;\n"
        "without a flag it shows the connection window.\n");
}

QStringList LaunchFlags::arguments() const
{
    QStringList list;
    if (externalDisplay)
        list << externalDisplayFlag;
    if (showConnection)
        list << showConnectionFlag;
    if (openMirror)
        list << openMirrorFlag;
    return list;
}

} // namespace lumatra
