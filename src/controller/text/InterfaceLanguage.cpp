#include "InterfaceLanguage.h"

#include "TextTable.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace lumatra {

std::optional<InterfaceLanguage> InterfaceLanguage::ofIdentifier(const QString& identifier)
{
    // POSIX names (ko_KR.UTF-8) count too; case is folded as a locale parser
    // would ("EN-us" is English).
    const auto separator = std::find_if(identifier.begin(), identifier.end(), [](QChar c) {
        return c == u'-' || c == u'_' || c == u'.' || c == u'@';
    });
    return fromRawValue(QStringView(identifier.begin(), separator).toString().toLower());
}

std::optional<InterfaceLanguage> InterfaceLanguage::fromRawValue(const QString& raw)
{
    for (Case value : allCases) {
        if (raw == InterfaceLanguage(value).rawValue())
            return InterfaceLanguage(value);
    }
    return std::nullopt;
}

InterfaceLanguage InterfaceLanguage::preferred(const std::optional<QString>& saved,
                                               const QStringList& systemLanguages)
{
    if (saved) {
        if (const auto language = fromRawValue(*saved))
            return *language;
    }
    for (const QString& identifier : systemLanguages) {
        if (const auto language = ofIdentifier(identifier))
            return *language;
    }
    return english;
}

QString InterfaceLanguage::rawValue() const
{
    switch (case_) {
    case korean: return QStringLiteral("ko");
    case japanese: return QStringLiteral("ja");
    case english: return QStringLiteral("en");
    }
    return QStringLiteral("en");
}

QString InterfaceLanguage::name() const
{
    switch (case_) {
    case korean: return QStringLiteral("한국어");
    case japanese: return QStringLiteral("日本語");
    case english: return QStringLiteral("English");
    }
    return QStringLiteral("English");
}

QString InterfaceLanguage::text(const QString& key, const ResourceBundle& bundle) const
{
    return TextTable(*this, bundle).text(key);
}

QString InterfaceLanguage::privacyText(const ResourceBundle& bundle) const
{
    QFile file(bundle.privacyNotice(rawValue()));
    if (!file.open(QIODevice::ReadOnly))
        return privacyContact();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return privacyContact();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString content = decoder(bytes);
    if (decoder.hasError())
        return privacyContact();

    // The first paragraph is the notice's title.
    QStringList paragraphs = content.split(QStringLiteral("\n\n"));
    paragraphs.removeFirst();
    return paragraphs.join(QStringLiteral("\n\n")).trimmed();
}

QString InterfaceLanguage::privacyContact()
{
    return QString::fromUtf8(LUMATRA_PRIVACY_CONTACT);
}

} // namespace lumatra
