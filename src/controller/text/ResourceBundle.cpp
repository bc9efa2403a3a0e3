#include "ResourceBundle.h"

#include "tools/adb/ADBTools.h"

#include <QFileInfo>
#include <QLocale>

namespace lumatra {

ResourceBundle ResourceBundle::main()
{
    return {ADBTools::defaultFolder() + QStringLiteral("/share/lumatra"), systemLanguages()};
}

QStringList ResourceBundle::systemLanguages()
{
    // Follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order.
    return QLocale::system().uiLanguages();
}

QString ResourceBundle::languageDirectory(const QString& code) const
{
    return folder + u'/' + code;
}

QString ResourceBundle::table(const QString& code) const
{
    return languageDirectory(code) + QStringLiteral("/lumatra_") + code + QStringLiteral(".qm");
}

QString ResourceBundle::privacyNotice(const QString& code) const
{
    return languageDirectory(code) + QStringLiteral("/Privacy.txt");
}

std::optional<QString> ResourceBundle::resource(const QString& name) const
{
    const QString path = folder + u'/' + name;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

} // namespace lumatra
