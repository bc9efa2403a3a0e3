#pragma once

#include "InterfaceLanguage.h"
#include "ResourceBundle.h"

#include <QByteArray>
#include <QString>
#include <QTranslator>

#include <memory>

namespace lumatra {

// One language's string table, read from the bundle once when it is made.
// With the language's directory present, that directory's table answers (no
// table or an unreadable one: every key answers itself). Without it, the first
// of the bundle's languages that has a table answers, else English, else none.
// Not copyable: the translator reads the table's bytes in place.
class TextTable {
public:
    TextTable(InterfaceLanguage language, const ResourceBundle& bundle);
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    // The text of `key`; the key itself when the table lacks it.
    QString text(const QString& key) const;

private:
    bool load(const QString& path);

    QByteArray bytes_;
    std::unique_ptr<QTranslator> translator_;
};

} // namespace lumatra
