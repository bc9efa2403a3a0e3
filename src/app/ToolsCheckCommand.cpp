#include "ToolsCheckCommand.h"

#include "controller/MirrorModel.h"

#include <QCoreApplication>

#include <cstdio>

namespace lumatra {

int ToolsCheckCommand::run(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The controller's own choice of language and its own tools, so the lines
    // read exactly as the window shows them.
    MirrorModel model;
    QObject::connect(&model, &MirrorModel::changed, &app, [](MirrorModel::Property property) {
        if (property == MirrorModel::Property::toolsReport)
            QCoreApplication::quit();
    });
    model.checkTools();
    // Bounded: each version command has its own time-out.
    QCoreApplication::exec();
    const bool usable = model.toolsReport() && model.toolsReport()->mirrorUsable();
    for (const QString& line : model.toolsReportLines())
        std::printf("%s\n", line.toUtf8().constData());
    model.shutdown();
    return usable ? 0 : 1;
}

} // namespace lumatra
