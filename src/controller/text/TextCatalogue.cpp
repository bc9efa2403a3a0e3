#include "TextCatalogue.h"

namespace lumatra {

TextCatalogue::TextCatalogue(ResourceBundle bundle) : bundle_(std::move(bundle)) {}

QString TextCatalogue::text(InterfaceLanguage language, const QString& key) const
{
    auto& table = tables_[language.value()];
    if (!table)
        table = std::make_unique<TextTable>(language, bundle_);
    return table->text(key);
}

QString TextCatalogue::privacyText(InterfaceLanguage language) const
{
    auto& privacy = privacy_[language.value()];
    if (!privacy)
        privacy = language.privacyText(bundle_);
    return *privacy;
}

} // namespace lumatra
