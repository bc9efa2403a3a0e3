#include "TextTable.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace lumatra {

TextTable::TextTable(InterfaceLanguage language, const ResourceBundle& bundle)
{
    if (QFileInfo(bundle.languageDirectory(language.rawValue())).isDir()) {
        load(bundle.table(language.rawValue()));
        return;
    }

    // The bundle's own choice: the user's languages in order, then English,
    // the language the program is written in. The first table that loads
    // answers, with or without the key.
    QList<InterfaceLanguage> candidates;
    for (const QString& identifier : bundle.languages) {
        if (const auto candidate = InterfaceLanguage::ofIdentifier(identifier))
            candidates.append(*candidate);
    }
    candidates.append(InterfaceLanguage::english);
    for (InterfaceLanguage candidate : candidates) {
        if (load(bundle.table(candidate.rawValue())))
            return;
    }
}

bool TextTable::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes_ = file.readAll();
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(reinterpret_cast<const uchar*>(bytes_.constData()),
                          static_cast<int>(bytes_.size()))) {
        bytes_.clear();
        return false;
    }
    translator_ = std::move(translator);
    return true;
}

QString TextTable::text(const QString& key) const
{
    if (!translator_)
        return key;
    // ID-based tables keep the id as the source text of the empty context.
    const QString text = translator_->translate(nullptr, key.toUtf8().constData());
    return text.isNull() ? key : text;
}

} // namespace lumatra
