#include "LaunchFlags.h"

#include <algorithm>
#include <iterator>

namespace lumatra {

namespace {
const QString externalDisplayFlag = QStringLiteral("--external-display");
const QString showConnectionFlag = QStringLiteral("--show-connection");
const QString openMirrorFlag = QStringLiteral("--open-mirror");

// Qt's documented options for every application on Linux (QGuiApplication,
// QApplication, X11), which QApplication reads itself from the same command
// line. Qt takes each with one dash or two.
constexpr const char* qtOptionsWithValue[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
constexpr const char* qtOptionsJoined[] = {"style=", "stylesheet=", "qmljsdebugger="};
constexpr const char* qtSwitches[] = {"reverse", "widgetcount"};

// The option's name without its dashes, or empty when it is none of Qt's.
QStringView qtOptionName(QStringView argument)
{
    if (argument.startsWith(u"--"))
        return argument.mid(2);
    if (argument.startsWith(u'-'))
        return argument.mid(1);
    return {};
}

bool isOneOf(QStringView name, const auto& list)
{
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* option) { return name == QLatin1String(option); });
}

bool isJoinedQtOption(QStringView name)
{
    return std::any_of(std::begin(qtOptionsJoined), std::end(qtOptionsJoined),
                       [&](const char* option) { return name.startsWith(QLatin1String(option)); });
}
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
        } else if (const QStringView name = qtOptionName(argument);
                   !name.isEmpty() && isOneOf(name, qtOptionsWithValue)) {
            if (++i == arguments.size()) {
                flags.error = QStringLiteral("option '%1' needs a value").arg(argument);
                return flags;
            }
        } else if (!name.isEmpty() && (isOneOf(name, qtSwitches) || isJoinedQtOption(name))) {
            // Qt's own, read by QApplication.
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
