#pragma once

#include "InterfaceLanguage.h"
#include "ResourceBundle.h"
#include "TextTable.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace lumatra {

// The texts of one bundle in every language, each language's table and
// privacy notice read on its first use and kept, so a view that re-reads its
// texts on every change costs no file access. Main thread only.
class TextCatalogue {
public:
    explicit TextCatalogue(ResourceBundle bundle);

    const ResourceBundle& bundle() const { return bundle_; }
    // As InterfaceLanguage::text and privacyText, from the kept copies.
    QString text(InterfaceLanguage language, const QString& key) const;
    QString privacyText(InterfaceLanguage language) const;

private:
    ResourceBundle bundle_;
    mutable std::array<std::unique_ptr<TextTable>, InterfaceLanguage::allCases.size()> tables_;
    mutable std::array<std::optional<QString>, InterfaceLanguage::allCases.size()> privacy_;
};

} // namespace lumatra
