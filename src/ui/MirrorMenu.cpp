#include "MirrorMenu.h"

#include "controller/MirrorModel.h"
#include "PhonePicture.h"
#include "ThemeIconByName.h"
#include "desktop/FileManagerReveal.h"

#include <QAction>
#include <QActionGroup>
#include <QTextDocument>

namespace lumatra {

namespace {

QAction* item(QMenu& menu, const char* name)
{
    QAction* action = menu.addAction(QString());
    action->setObjectName(QLatin1String(name));
    return action;
}

// A line that only informs: shown, never chosen.
QAction* line(QMenu& menu, const char* name)
{
    QAction* action = item(menu, name);
    action->setEnabled(false);
    return action;
}

void setText(QAction* action, const QString& text)
{
    // A "&" in a phone's name is text, not a mnemonic.
    QString escaped = text;
    action->setText(escaped.replace(u'&', QLatin1String("&&")));
}

} // namespace

MirrorMenu::MirrorMenu(MirrorModel& model, Callbacks callbacks, std::optional<QString> openSource,
                       AutostartEntry autostart, QObject* parent)
    : QObject(parent)
    , model_(model)
    , callbacks_(std::move(callbacks))
    , openSource_(std::move(openSource))
    , autostart_(std::move(autostart))
    , idleIcon_(PhonePicture::icon(PhonePicture::Kind::idle))
    , mirroringIcon_(PhonePicture::icon(PhonePicture::Kind::mirroring))
{
    menu_.setObjectName(QStringLiteral("mirrorMenu"));
    device_ = line(menu_, "device");
    QFont heading = device_->font();
    heading.setBold(true);
    device_->setFont(heading);
    status_ = line(menu_, "status");
    settingsProblem_ = line(menu_, "settingsProblem");
    recoveryHelp_ = line(menu_, "recoveryHelp");
    menu_.addSeparator();
    primaryAction_ = item(menu_, "primaryAction");
    keyboardSettings_ = item(menu_, "keyboardSettings");
    connectionWindow_ = item(menu_, "connectionWindow");
    externalDisplay_ = item(menu_, "externalDisplay");
    externalDisplay_->setCheckable(true);
    startAtLogin_ = item(menu_, "startAtLogin");
    startAtLogin_->setCheckable(true);

    languageMenu_ = new QMenu(&menu_);
    languageMenu_->setObjectName(QStringLiteral("languageMenu"));
    // The desktop's own globe, by name: the tray host draws it, so nothing is
    // rendered here (a bundled picture would be, and Qt's pixmap cache then
    // wakes the idle app once to trim itself). Set before the menu is first
    // shown: a host sizes the menu as it opens it, and an icon arriving then
    // leaves scroll arrows over the last entries.
    languageMenu_->setIcon(ThemeIconByName::icon(QStringLiteral("preferences-desktop-locale")));
    menu_.addMenu(languageMenu_);
    // One language at a time: a radio group, as the host draws it too.
    auto* languageGroup = new QActionGroup(languageMenu_);
    languageGroup->setExclusive(true);
    for (std::size_t i = 0; i < languages_.size(); ++i) {
        const InterfaceLanguage language = InterfaceLanguage::allCases[i];
        QAction* entry = languageMenu_->addAction(language.name());
        entry->setObjectName(QStringLiteral("language-") + language.id());
        entry->setCheckable(true);
        languageGroup->addAction(entry);
        // The controller's change puts the check back where the language is.
        connect(entry, &QAction::triggered, this, [this, language] { model_.setLanguage(language); });
        languages_[i] = entry;
    }
    menu_.addSeparator();
    openSourceItem_ = item(menu_, "openSource");
    openSourceItem_->setVisible(openSource_.has_value());
    quit_ = item(menu_, "quit");

    connect(primaryAction_, &QAction::triggered, this, [this] {
        // Does what its label says; opening goes the shortcut's way.
        if (MirrorPresentation::of(model_).action == MirrorPresentation::Action::open)
            callbacks_.requestMirror();
        else
            model_.closeMirror();
    });
    connect(keyboardSettings_, &QAction::triggered, this, [this] { model_.openKeyboardSettings(); });
    connect(connectionWindow_, &QAction::triggered, this, [this] { callbacks_.showConnection(); });
    connect(externalDisplay_, &QAction::triggered, this,
            [this](bool checked) { model_.setPreferExternalDisplay(checked); });
    // The entry file is the choice, and the desktop's session settings may
    // change it: read it when the menu opens, not on every state change.
    startAtLogin_->setChecked(autostart_.enabled());
    // Nothing here may change an entry's size: the host has sized the menu.
    connect(&menu_, &QMenu::aboutToShow, this,
            [this] { startAtLogin_->setChecked(autostart_.enabled()); });
    connect(startAtLogin_, &QAction::triggered, this, [this](bool checked) {
        autostart_.setEnabled(checked);
        // What the file is now, whether or not the change went through.
        startAtLogin_->setChecked(autostart_.enabled());
        update();
    });
    connect(openSourceItem_, &QAction::triggered, this, [this] {
        if (!openSource_)
            return;
        // The bus connection waits until a reveal is asked for: none at start.
        if (!reveal_)
            reveal_ = new FileManagerReveal(QDBusConnection::sessionBus(), {}, this);
        reveal_->reveal(*openSource_);
    });
    connect(quit_, &QAction::triggered, this, [this] { callbacks_.quit(); });

    connect(&trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    callbacks_.showConnection();
            });
    connect(&model_, &MirrorModel::changed, this, &MirrorMenu::update);
    update();
    // After the texts: the tray's copy of the menu is then made once, not
    // redone for each text.
    trayIcon_.setContextMenu(&menu_);
}

MirrorMenu::~MirrorMenu()
{
    // The tray must let go of the menu before the menu goes.
    trayIcon_.setContextMenu(nullptr);
}

void MirrorMenu::update()
{
    const MirrorPresentation shown = MirrorPresentation::of(model_);
    const auto& name = model_.deviceName();
    const QString status = model_.text(shown.statusKey);

    device_->setVisible(name.has_value());
    setText(device_, name.value_or(QString()));
    setText(status_, status);
    // A failed "Start at Login" is the newer news; the settings' problem
    // shows again once that one is mended.
    QString problem = model_.settingsNote();
    if (const auto& failed = autostart_.problem())
        problem = model_.text(QLatin1String(*failed == WriteProblem::readOnly ? "autostart.read_only"
                                            : *failed == WriteProblem::noSpace
                                                ? "autostart.no_space"
                                                : "autostart.not_saved"));
    settingsProblem_->setVisible(!problem.isEmpty());
    setText(settingsProblem_, problem);
    recoveryHelp_->setVisible(shown.displayHelpShown);
    recoveryHelp_->setText(model_.text(QStringLiteral("display.recovery_help")));

    primaryAction_->setVisible(shown.actionShown);
    primaryAction_->setText(model_.text(shown.actionKey));
    primaryAction_->setEnabled(shown.actionEnabled);

    keyboardSettings_->setVisible(shown.keyboardSettingsShown);
    keyboardSettings_->setText(model_.text(QStringLiteral("input.open_settings")));
    connectionWindow_->setText(model_.text(QStringLiteral("action.connection_window")));
    externalDisplay_->setText(model_.text(QStringLiteral("action.external_display")));
    externalDisplay_->setChecked(model_.preferExternalDisplay());
    startAtLogin_->setText(model_.text(QStringLiteral("action.start_at_login")));
    languageMenu_->setTitle(model_.text(QStringLiteral("language.menu")));
    for (std::size_t i = 0; i < languages_.size(); ++i)
        languages_[i]->setChecked(model_.language() == InterfaceLanguage::allCases[i]);
    openSourceItem_->setText(model_.text(QStringLiteral("action.open_source")));
    quit_->setText(model_.text(QStringLiteral("action.quit")));

    updateIcon(shown.icon);
    QString toolTip = (name ? QStringLiteral("Lumatra \u2014 ") + *name : QStringLiteral("Lumatra")) +
                      u'\n' + status;
    // A tray host that draws the tip itself reads a first line that looks
    // like markup as markup: a name like that goes on a line of its own.
    if (name && Qt::mightBeRichText(toolTip))
        toolTip = QStringLiteral("Lumatra\n") + *name + u'\n' + status;
    if (trayIcon_.toolTip() != toolTip)
        trayIcon_.setToolTip(toolTip);
}

void MirrorMenu::updateIcon(MirrorPresentation::Icon icon)
{
    // A new icon is sent to the tray host each time: only when it differs.
    if (shownIcon_ == icon)
        return;
    shownIcon_ = icon;
    trayIcon_.setIcon(icon == MirrorPresentation::Icon::mirroring ? mirroringIcon_ : idleIcon_);
}

} // namespace lumatra
