#include "PortalShortcut.h"

#include "DesktopLog.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lumatra {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// One entry of BindShortcuts' a(sa{sv}).
struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

using Shortcuts = QList<Shortcut>;

// A request's path is known before the call: the portal builds it from the
// caller's unique name and the token it was given.
QString requestPathFor(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return portalPath + QStringLiteral("/request/") + sender + u'/' + token;
}

QString pathText(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

} // namespace lumatra

Q_DECLARE_METATYPE(lumatra::Shortcut)

namespace lumatra {

PortalShortcut::PortalShortcut(QDBusConnection bus)
    : bus_(std::move(bus))
{
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<Shortcuts>();
}

PortalShortcut::~PortalShortcut()
{
    stop();
}

bool PortalShortcut::start(const Reports& reports)
{
    if (state_ == State::bound)
        return true;
    if (state_ != State::stopped)
        return false;
    reports_ = reports;
    if (!bus_.isConnected()) {
        qCInfo(lcDesktop, "Global shortcut portal unavailable: no session bus");
        return false;
    }
    bus_.connect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(shortcutActivated(QDBusMessage)));
    createSession();
    return false;
}

void PortalShortcut::stop()
{
    if (state_ == State::stopped)
        return;
    unwatchRequest();
    bus_.disconnect(portalService, portalPath, shortcutsInterface, QStringLiteral("Activated"),
                    this, SLOT(shortcutActivated(QDBusMessage)));
    if (!sessionPath_.isEmpty()) {
        bus_.disconnect(portalService, sessionPath_, sessionInterface, QStringLiteral("Closed"),
                        this, SLOT(sessionClosed(QDBusMessage)));
        bus_.asyncCall(
            QDBusMessage::createMethodCall(portalService, sessionPath_, sessionInterface,
                                           QStringLiteral("Close")));
        sessionPath_.clear();
    }
    state_ = State::stopped;
    reports_ = {};
}

void PortalShortcut::createSession()
{
    state_ = State::creating;
    request(shortcutsInterface, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), QStringLiteral("lumatra")}});
}

void PortalShortcut::bindShortcut()
{
    state_ = State::binding;
    const Shortcuts shortcuts{
        {QString::fromLatin1(shortcutId),
         {{QStringLiteral("description"), QStringLiteral("Open or close the phone mirror")},
          {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+LOGO+g")}}}};
    request(shortcutsInterface, QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QVariant::fromValue(shortcuts),
             QString()},
            {});
}

void PortalShortcut::request(const QString& interface, const QString& method,
                             QVariantList arguments, QVariantMap options)
{
    const QString token = QStringLiteral("lumatra%1").arg(++tokens_);
    options.insert(QStringLiteral("handle_token"), token);
    const QString expected = requestPathFor(bus_, token);
    watchRequest(expected);
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, interface, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, expected] {
        watcher->deleteLater();
        // Stopped, or superseded by a later request, meanwhile.
        if (requestPath_ != expected)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcDesktop, "Global shortcut portal unavailable: %s",
                   qUtf8Printable(reply.error().message()));
            fail();
            return;
        }
        // An older portal may choose the path itself.
        if (reply.value().path() != requestPath_)
            watchRequest(reply.value().path());
    });
}

void PortalShortcut::requestAnswered(const QDBusMessage& message)
{
    if (message.path() != requestPath_ || message.arguments().size() < 2)
        return;
    unwatchRequest();
    const uint response = message.arguments().at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));
    if (response != 0) {
        qCInfo(lcDesktop, "Global shortcut refused by the desktop");
        fail();
        return;
    }
    if (state_ == State::creating) {
        sessionPath_ = pathText(results.value(QStringLiteral("session_handle")));
        if (sessionPath_.isEmpty()) {
            fail();
            return;
        }
        bus_.connect(portalService, sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(sessionClosed(QDBusMessage)));
        bindShortcut();
    } else if (state_ == State::binding) {
        const Shortcuts bound = qdbus_cast<Shortcuts>(results.value(QStringLiteral("shortcuts")));
        const bool ours = std::any_of(bound.begin(), bound.end(), [](const Shortcut& shortcut) {
            return shortcut.id == QLatin1String(shortcutId);
        });
        if (!ours) {
            qCInfo(lcDesktop, "Global shortcut refused by the desktop");
            fail();
            return;
        }
        state_ = State::bound;
        // Copied first: a report may stop this object.
        if (const auto report = reports_.availabilityChanged)
            report(true);
    }
}

void PortalShortcut::shortcutActivated(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (state_ != State::bound || arguments.size() < 2)
        return;
    if (pathText(arguments.at(0)) != sessionPath_ ||
        arguments.at(1).toString() != QLatin1String(shortcutId))
        return;
    if (const auto pressed = reports_.pressed)
        pressed();
}

void PortalShortcut::sessionClosed(const QDBusMessage& message)
{
    if (message.path() != sessionPath_)
        return;
    bus_.disconnect(portalService, sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(sessionClosed(QDBusMessage)));
    sessionPath_.clear();
    fail();
}

void PortalShortcut::fail()
{
    const auto report = reports_.availabilityChanged;
    stop();
    if (report)
        report(false);
}

void PortalShortcut::watchRequest(const QString& path)
{
    unwatchRequest();
    requestPath_ = path;
    bus_.connect(portalService, requestPath_, requestInterface, QStringLiteral("Response"), this,
                 SLOT(requestAnswered(QDBusMessage)));
}

void PortalShortcut::unwatchRequest()
{
    if (requestPath_.isEmpty())
        return;
    bus_.disconnect(portalService, requestPath_, requestInterface, QStringLiteral("Response"),
                    this, SLOT(requestAnswered(QDBusMessage)));
    requestPath_.clear();
}

} // namespace lumatra
