#include "MirrorAppDelegate.h"

#include "ControllerEvents.h"
#include "ControllerNotices.h"
#include "desktop/ConnectionEvents.h"
#include "desktop/DesktopLog.h"
#include "desktop/DesktopNotifications.h"
#include "desktop/GlobalShortcut.h"
#include "desktop/LaunchFlags.h"
#include "desktop/TrayHostWatcher.h"
#include "displays/SecondaryDisplay.h"
#include "ui/ConnectionView.h"
#include "ui/MirrorMenu.h"
#include "ui/TrayMissingBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

namespace lumatra {

namespace {

// Places the window's frame in the middle of `area`.
void centre(QWidget& window, const QRect& area)
{
    const QSize size = window.frameGeometry().size();
    window.move(area.x() + (area.width() - size.width()) / 2,
                area.y() + (area.height() - size.height()) / 2);
}

std::optional<QString> openSourceNotices(const MirrorModel::Setup& setup)
{
    return (setup.bundle ? *setup.bundle : ResourceBundle::main())
        .resource(QStringLiteral("OpenSource"));
}

} // namespace

// Support and test knob: a shorter window of quick reconnection attempts
// after a phone is lost, LUMATRA_RECOVERY_FAST_RETRY_SECONDS (whole seconds).
MirrorAppDelegate::Setup MirrorAppDelegate::defaultSetup()
{
    Setup setup;
    bool valid = false;
    const int seconds = qEnvironmentVariableIntValue("LUMATRA_RECOVERY_FAST_RETRY_SECONDS", &valid);
    if (valid && seconds >= 0)
        setup.model.recoveryFastRetryDuration = std::chrono::seconds(seconds);
    return setup;
}

MirrorAppDelegate::MirrorAppDelegate()
    : MirrorAppDelegate(defaultSetup())
{
}

MirrorAppDelegate::MirrorAppDelegate(Setup setup)
    : arguments_(setup.arguments.value_or(QCoreApplication::arguments().mid(1)))
    , systemTrayAvailable_(setup.systemTrayAvailable)
    , trayBus_(std::move(setup.trayBus))
    , quit_(setup.quit ? std::move(setup.quit) : [] { QCoreApplication::quit(); })
{
    const auto openSource = openSourceNotices(setup.model);
    model_ = std::make_unique<MirrorModel>(std::move(setup.model));
    QPointer<MirrorAppDelegate> self(this);
    menu_ = std::make_unique<MirrorMenu>(*model_,
                                         MirrorMenu::Callbacks{[self] {
                                                                   if (self)
                                                                       self->showConnection();
                                                               },
                                                               [self] {
                                                                   if (self)
                                                                       self->requestMirror();
                                                               },
                                                               [self] {
                                                                   if (self)
                                                                       self->quit_();
                                                               }},
                                         openSource);
    trayGrace_.setSingleShot(true);
    trayGrace_.setInterval(setup.trayGrace);
    connect(&trayGrace_, &QTimer::timeout, this, [this] {
        if (trayHostPresent() != true)
            setTrayMissing(true);
    });

    // Closing the connection window hides it; the tray keeps the app.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                        &QGuiApplication::primaryScreenChanged})
        connect(qApp, signal, this, &MirrorAppDelegate::applicationDidChangeScreenParameters);
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            &MirrorAppDelegate::applicationWillTerminate);
    // Logging out ends the mirror and the private server before the session
    // manager ends the process.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        applicationWillTerminate();
        QCoreApplication::quit();
    });
}

MirrorAppDelegate::~MirrorAppDelegate()
{
    applicationWillTerminate();
    // The window's view and the menu read the controller: they go first.
    connectionWindow_.reset();
    menu_.reset();
}

void MirrorAppDelegate::applicationDidFinishLaunching()
{
    // The tray item is the app's one scene: it is there before launching is
    // done, and shown even without a tray (Qt puts it there once one appears).
    menu_->trayIcon().show();
    // Each of these opens a bus connection, a round trip apiece: after the
    // icon, which needs none of them.
    if (!connectionEvents_) {
        connectionEvents_ = std::make_unique<ConnectionEvents>();
        notifications_ = std::make_unique<DesktopNotifications>();
        relayControllerNotices(*model_, *notifications_);
        trayHost_ = std::make_unique<TrayHostWatcher>(
            trayBus_.value_or(QDBusConnection::sessionBus()));
        connect(trayHost_.get(), &TrayHostWatcher::presenceChanged, this,
                &MirrorAppDelegate::trayHostChanged);
    }
    startControllerEvents(*connectionEvents_, *model_);
    if (!shortcut_) {
        QPointer<MirrorAppDelegate> self(this);
        shortcut_ = std::make_unique<GlobalShortcut>([self] {
            if (self)
                self->requestMirror();
        });
        // The desktop portal answers after `start` has returned.
        connect(shortcut_.get(), &GlobalShortcut::availabilityChanged, model_.get(),
                &MirrorModel::setShortcutAvailable);
    }
    model_->setShortcutAvailable(shortcut_->start());
    model_->displayChanged();
    // Off the critical path: a missing or old tool shows in the status line
    // as soon as the versions are read, not only when a command fails.
    model_->checkTools();

    // Without a tray the window is the only way in. Asking the desktop is a
    // round trip on the bus, so it waits until the icon is on its way.
    const bool tray =
        systemTrayAvailable_ ? *systemTrayAvailable_ : QSystemTrayIcon::isSystemTrayAvailable();
    if (!tray)
        setTrayMissing(true);
    if (applyLaunchFlags(arguments_))
        return;
    if ((model_->deviceName() || model_->preferExternalDisplay()) && tray)
        return;
    showConnection(true);
}

void MirrorAppDelegate::applicationDidReceiveArguments(const QStringList& arguments)
{
    if (!applyLaunchFlags(arguments))
        showConnection(true);
}

bool MirrorAppDelegate::applyLaunchFlags(const QStringList& arguments)
{
    const LaunchFlags flags = LaunchFlags::parse(arguments);
    if (flags.externalDisplay)
        model_->setPreferExternalDisplay(true);
    if (flags.showConnection) {
        showConnection(false);
        return true;
    }
    if (flags.openMirror) {
        requestMirror();
        return true;
    }
    return false;
}

void MirrorAppDelegate::applicationDidChangeScreenParameters()
{
    model_->displayChanged();
    if (!model_->preferExternalDisplay() || !connectionWindow_ || !connectionWindow_->isVisible())
        return;
    // Hidden, not moved: the window comes back with the display.
    if (!SecondaryDisplay::screens().contains(connectionWindow_->screen()))
        connectionWindow_->hide();
}

void MirrorAppDelegate::applicationWillTerminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    if (shortcut_)
        shortcut_->stop();
    if (connectionEvents_)
        connectionEvents_->stop();
    model_->shutdown();
}

void MirrorAppDelegate::showConnection()
{
    showConnection(true);
}

void MirrorAppDelegate::requestMirror()
{
    model_->requestMirror(showConnectionCallback());
}

std::function<void()> MirrorAppDelegate::showConnectionCallback()
{
    QPointer<MirrorAppDelegate> self(this);
    return [self] {
        if (self)
            self->showConnection(true);
    };
}

QWidget* MirrorAppDelegate::showConnection(bool activate)
{
    QScreen* preferred =
        model_->preferExternalDisplay() ? SecondaryDisplay::preferredScreen() : nullptr;
    // The window is where the choice is changed, so it opens without the
    // external display too, and the status says why no mirror opens.
    if (model_->preferExternalDisplay() && !preferred)
        model_->secondaryDisplayUnavailable();
    QWidget& window = connectionWindow_ ? *connectionWindow_ : createConnectionWindow();
    QScreen* target = nullptr;
    if (preferred) {
        target = preferred;
    } else if (!window.isVisible()) {
        target = QGuiApplication::screenAt(QCursor::pos());
        if (!target)
            target = QGuiApplication::primaryScreen();
    }
    if (target) {
        window.setScreen(target);
        centre(window, target->availableGeometry());
    }
    window.setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    window.show();
    // The frame is known once the window is shown: centre that.
    if (target)
        centre(window, target->availableGeometry());
    window.raise();
    if (activate)
        window.activateWindow();
    return &window;
}

std::optional<bool> MirrorAppDelegate::trayHostPresent() const
{
    return trayHost_ ? trayHost_->present() : std::nullopt;
}

void MirrorAppDelegate::trayHostChanged(bool present)
{
    if (present) {
        trayGrace_.stop();
        setTrayMissing(false);
    } else if (!trayMissing_) {
        // A panel that restarts is back within moments: no window for that.
        trayGrace_.start();
    }
}

void MirrorAppDelegate::setTrayMissing(bool missing)
{
    if (trayMissing_ == missing)
        return;
    trayMissing_ = missing;
    qCInfo(lcDesktop, missing ? "No system tray: the connection window stands in for it"
                          : "A system tray is there again");
    if (trayMissingBar_)
        trayMissingBar_->setVisible(missing);
    if (missing && !terminated_)
        showConnection(true);
}

bool MirrorAppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Without a tray nothing could bring a closed window back.
    if (watched == connectionWindow_.get() && event->type() == QEvent::Close && trayMissing_ &&
        !terminated_)
        QTimer::singleShot(0, this, [this] {
            if (trayMissing_)
                quit_();
        });
    return QObject::eventFilter(watched, event);
}

QWidget& MirrorAppDelegate::createConnectionWindow()
{
    // Titled, closable and resizable, not minimisable; closing only hides it.
    connectionWindow_ =
        std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QWidget& window = *connectionWindow_;
    window.setObjectName(QStringLiteral("connectionWindow"));
    window.setWindowTitle(QStringLiteral("Lumatra"));
    // The installed theme's icon, else the one built in: the build tree has no theme entry.
    window.setWindowIcon(QIcon::fromTheme(QStringLiteral("lumatra"),
                                          QIcon(QStringLiteral(":/icons/lumatra.svg"))));
    window.setMinimumSize(445, 430);
    window.resize(480, 435);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<MirrorAppDelegate> self(this);
    trayMissingBar_ = new TrayMissingBar(*model_, [self] {
        if (self)
            self->quit_();
    });
    trayMissingBar_->setVisible(trayMissing_);
    layout->addWidget(trayMissingBar_);
    window.installEventFilter(this);
    // Escape closes the window, as a dialog's would.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    connect(escape, &QShortcut::activated, &window, &QWidget::close);
    auto* view = new ConnectionView(*model_, [self] {
        if (self)
            self->requestMirror();
    });
    view->setObjectName(QStringLiteral("connectionView"));
    layout->addWidget(view);
    return window;
}

} // namespace lumatra
