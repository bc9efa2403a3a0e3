#include "ScopedEnvironment.h"

#include <QtGlobal>

namespace lumatra::testing {

ScopedEnvironment::ScopedEnvironment(const Environment& changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QByteArray name = it.key().toLocal8Bit();
        Saved saved{name, std::nullopt};
        if (qEnvironmentVariableIsSet(name.constData()))
            saved.value = qgetenv(name.constData());
        saved_.append(saved);
        if (it.value().isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), it.value().toLocal8Bit());
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->value)
            qputenv(it->name.constData(), *it->value);
        else
            qunsetenv(it->name.constData());
    }
}

} // namespace lumatra::testing
