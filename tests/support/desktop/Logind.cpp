#include "Logind.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace lumatra::testing {

namespace {

QDBusMessage control(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                          QStringLiteral("/org/freedesktop/login1"),
                                          QStringLiteral("org.lumatra.Test.Logind"), method);
}

} // namespace

Logind::Logind()
    : bus_(PrivateBus::Kind::system)
{
    bus_.startService(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(LUMATRA_STAND_IN_SCRIPTS "/logind.py")});
}

void Logind::announce(bool sleeping)
{
    call(QStringLiteral("Announce"), {sleeping});
    QCoreApplication::processEvents();
}

uint Logind::held()
{
    return call(QStringLiteral("Held")).value(0).toUInt();
}

QStringList Logind::inhibitCalls()
{
    QStringList calls;
    const QDBusMessage reply = app().call(control(QStringLiteral("Calls")));
    for (const QStringList& arguments : qdbus_cast<QList<QStringList>>(reply.arguments().value(0)))
        calls << arguments.join(u'|');
    return calls;
}

QVariantList Logind::call(const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = control(method);
    message.setArguments(arguments);
    return app().call(message, QDBus::Block, 5000).arguments();
}

} // namespace lumatra::testing
