#pragma once

#include "ResourceBundle.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace lumatra {

// One of the three interface languages. Every text the user sees is looked up
// by its key in the current language's string table when it is shown; the
// tables ship beside the program (ResourceBundle). Immutable; `text` and
// `privacyText` read the files on every call (TextCatalogue keeps them) and
// run on the main thread.
class InterfaceLanguage {
public:
    // In the order of the language menu.
    enum Case { korean, japanese, english };
    static constexpr std::array allCases = {korean, japanese, english};

    constexpr InterfaceLanguage(Case value) : case_(value) {}

    // Exactly "ko", "ja" or "en" (case-sensitive, untrimmed); none otherwise.
    static std::optional<InterfaceLanguage> fromRawValue(const QString& raw);

    // The language of a locale identifier by its primary subtag (ko-KR gives
    // ko, zh-Hant-TW gives zh); none for any other language.
    static std::optional<InterfaceLanguage> ofIdentifier(const QString& identifier);

    // The saved code when it is one of the three; else the first of
    // `systemLanguages` whose primary subtag is ko, ja or en; else English.
    static InterfaceLanguage preferred(const std::optional<QString>& saved,
                                       const QStringList& systemLanguages
                                       = ResourceBundle::systemLanguages());

    Case value() const { return case_; }
    // The two-letter code; `id` is the same text.
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The language's own name, never translated.
    QString name() const;

    // The text of `key` from this language's table; the key itself when the
    // table lacks it. Without a language directory the bundle's default table
    // answers: the first of the bundle's languages that has a table, else English.
    QString text(const QString& key, const ResourceBundle& bundle = ResourceBundle::main()) const;

    // The privacy notice without its title paragraph, trimmed; the fixed
    // contact line when the notice is missing or not UTF-8.
    QString privacyText(const ResourceBundle& bundle = ResourceBundle::main()) const;
    // Set when the program is built (LUMATRA_PRIVACY_CONTACT).
    static QString privacyContact();

    friend bool operator==(InterfaceLanguage a, InterfaceLanguage b) { return a.case_ == b.case_; }

private:
    Case case_;
};

inline size_t qHash(InterfaceLanguage language, size_t seed = 0) noexcept
{
    return ::qHash(language.rawValue(), seed);
}

} // namespace lumatra

template <>
struct std::hash<lumatra::InterfaceLanguage> {
    size_t operator()(lumatra::InterfaceLanguage language) const noexcept
    {
        return lumatra::qHash(language);
    }
};
