#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lumatra {

// Where the texts that ship beside the program live, and the platform's order
// of the user's languages. Layout of `folder` (<application folder>/share/lumatra):
//   <code>/lumatra_<code>.qm   the language's string table (ID-based, key = id)
//   <code>/Privacy.txt         the language's privacy notice
//   OpenSource                 the open-source notices
// A plain value: nothing is read until a lookup asks for it.
struct ResourceBundle {
    QString folder;
    // Ordered language identifiers ("ko-KR", "ja", ...), most preferred first.
    QStringList languages;

    // The installed application's bundle, laid out the same way in the build
    // tree, with the user's languages from the locale settings.
    static ResourceBundle main();
    static QStringList systemLanguages();

    QString languageDirectory(const QString& code) const;
    QString table(const QString& code) const;
    QString privacyNotice(const QString& code) const;
    // The path of `name` in `folder` when that file exists.
    std::optional<QString> resource(const QString& name) const;
};

} // namespace lumatra
