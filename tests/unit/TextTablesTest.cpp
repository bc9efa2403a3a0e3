#include "controller/text/InterfaceLanguage.h"
#include "tools/adb/MirrorError.h"
#include "tools/install/ToolsInstallFailure.h"
#include "tools/mirror/MirrorExit.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QXmlStreamReader>

namespace lumatra {
namespace {

// Every key the program looks up. The error keys and the reasons of a mirror
// exit are taken from the types that own them.
QStringList catalogue()
{
    QStringList keys = {
        "status.ready", "status.first_connection", "status.finding", "status.finding_pairing",
        "status.pairing", "status.mirroring", "status.reconnecting",
        "status.waiting_for_network", "status.waiting_for_phone", "status.waiting_for_wake",
        "status.working",
    };
    for (MirrorError::Case value : MirrorError::allCases)
        keys << QString::fromLatin1(MirrorError(value).key());
    keys << "error.keyboard_settings";
    keys << "diagnostic.heading" << "diagnostic.copy" << "diagnostic.exit_code";
    for (const char* reason : {MirrorExit::disconnected, MirrorExit::version, MirrorExit::codec,
                               MirrorExit::port, MirrorExit::adb, MirrorExit::unknown})
        keys << QString::fromLatin1(reason);
    keys << QStringList{
        "title", "shortcut.help", "shortcut.unavailable", "shortcut.unavailable.gnome",
        "shortcut.unavailable.kde", "connect.local_network_help",
        "connect.heading", "connect.help", "connect.address", "pair.heading", "pair.help",
        "pair.keep_open", "pair.code", "pair.manual", "pair.address_help", "pair.address",
        "mirror.options", "mirror.next_session", "mirror.audio", "mirror.screen_off",
        "mirror.always_on_top", "input.physical_keyboard", "input.standard_help",
        "input.physical_help", "input.open_settings", "display.recovery_help", "privacy.label",
        "language.menu", "action.open", "action.close", "action.cancel", "action.connect",
        "action.pair", "action.connection_window", "action.external_display", "action.start_at_login",
        "action.open_source", "action.quit", "tray.missing",
        // The tools check and pairing by QR code.
        "tools.ready", "tools.adb_missing", "tools.adb_broken", "tools.adb_old",
        "tools.scrcpy_missing", "tools.scrcpy_broken", "tools.scrcpy_old",
        "tools.scrcpy_keyboard", "tools.server_missing", "error.pairing_unsupported",
        "pair.unavailable", "input.keyboard_unavailable", "error.qr_timeout", "pair.with_code",
        "pair.with_qr", "pair.qr_help", "pair.qr_waiting", "pair.qr_new", "pair.qr_image",
        // Saving the settings, desktop notices and forgetting the phone.
        "settings.read_only", "settings.no_space", "settings.not_saved", "settings.unreadable",
        "settings.phone_not_saved", "settings.set_aside", "autostart.read_only",
        "autostart.no_space", "autostart.not_saved", "mirror.notifications", "notify.lost",
        "notify.back", "notify.stopped", "notify.paired", "forget.action", "forget.question",
        "forget.help", "forget.confirm",
        // What an installed Lumatra's user can do, and getting the tools.
        "tools.adb_missing.package", "tools.adb_broken.package", "tools.adb_old.package",
        "tools.scrcpy_missing.package", "tools.scrcpy_broken.package",
        "tools.scrcpy_old.package", "tools.scrcpy_keyboard.package",
        "tools.server_missing.package", "tools.advice.get", "tools.advice.backports_adb",
        "tools.advice.apt_scrcpy", "tools.advice.apt_scrcpy_backports",
        "tools.place.application", "tools.place.user", "tools.get", "tools.get_cancel",
        "install.progress", "install.progress_unknown", "install.installed", "install.cancelled",
    };
    for (int kind = ToolsInstallFailure::offline; kind <= ToolsInstallFailure::unavailable; ++kind)
        keys << ToolsInstallFailure(ToolsInstallFailure::Kind(kind)).key();
    return keys;
}

ResourceBundle builtBundle()
{
    return {QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}};
}

struct TableSource {
    QStringList ids;        // in file order, duplicates kept
    QStringList unfinished; // ids without a finished translation
    QString error;
};

// The message ids of a language's .ts source.
TableSource readSource(const QString& code)
{
    TableSource source;
    QFile file(QStringLiteral(LUMATRA_SOURCE_DIR "/resources/translations/lumatra_%1.ts").arg(code));
    if (!file.open(QIODevice::ReadOnly)) {
        source.error = file.errorString();
        return source;
    }
    QXmlStreamReader xml(&file);
    QString id;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"message") {
            id = xml.attributes().value(QLatin1String("id")).toString();
            source.ids << id;
        } else if (xml.name() == u"translation") {
            const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            if (xml.readElementText().isEmpty() || !finished)
                source.unfinished << id;
        }
    }
    if (xml.hasError())
        source.error = xml.errorString();
    return source;
}

QStringList sorted(QSet<QString> keys)
{
    QStringList list(keys.begin(), keys.end());
    list.sort();
    return list;
}

TEST(TextTables, EachTableHoldsExactlyTheCatalogue)
{
    const QStringList keys = catalogue();
    const QSet<QString> expected(keys.begin(), keys.end());
    ASSERT_EQ(expected.size(), keys.size()) << "the catalogue names a key twice";
    for (InterfaceLanguage language : InterfaceLanguage::allCases) {
        SCOPED_TRACE(language.rawValue().toStdString());
        const TableSource source = readSource(language.rawValue());
        ASSERT_TRUE(source.error.isEmpty()) << source.error.toStdString();
        const QSet<QString> ids(source.ids.begin(), source.ids.end());
        EXPECT_EQ(ids.size(), source.ids.size()) << "an id appears twice";
        EXPECT_EQ(sorted(expected - ids).join(u' ').toStdString(), "") << "missing";
        EXPECT_EQ(sorted(ids - expected).join(u' ').toStdString(), "") << "not in the catalogue";
        EXPECT_EQ(source.unfinished.join(u' ').toStdString(), "") << "without a translation";
    }
}

TEST(TextTables, TheBuiltTablesTranslateEveryKey)
{
    const ResourceBundle bundle = builtBundle();
    const InterfaceLanguage english = InterfaceLanguage::english;
    for (const QString& key : catalogue()) {
        SCOPED_TRACE(key.toStdString());
        const std::string englishText = english.text(key, bundle).toStdString();
        EXPECT_NE(englishText, key.toStdString());
        EXPECT_FALSE(QString::fromStdString(englishText).trimmed().isEmpty());
        for (InterfaceLanguage language : {InterfaceLanguage::korean, InterfaceLanguage::japanese}) {
            SCOPED_TRACE(language.rawValue().toStdString());
            const std::string text = language.text(key, bundle).toStdString();
            EXPECT_NE(text, key.toStdString());
            EXPECT_NE(text, englishText) << "left in English";
        }
    }
}

TEST(TextTables, TheNoticesShipBesideTheTables)
{
    const ResourceBundle bundle = builtBundle();
    for (InterfaceLanguage language : InterfaceLanguage::allCases) {
        SCOPED_TRACE(language.rawValue().toStdString());
        const std::string privacy = language.privacyText(bundle).toStdString();
        EXPECT_FALSE(privacy.empty());
        EXPECT_NE(privacy, InterfaceLanguage::privacyContact().toStdString());
    }
    EXPECT_TRUE(bundle.resource(QStringLiteral("OpenSource")));
    EXPECT_FALSE(bundle.resource(QStringLiteral("NoSuchResource")));
}

} // namespace
} // namespace lumatra
