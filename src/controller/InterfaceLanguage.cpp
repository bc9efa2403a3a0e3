#include "InterfaceLanguage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTranslator>

namespace lumatra {

namespace {

// ko-KR gives ko, zh-Hant-TW gives zh; POSIX names (ko_KR.UTF-8) count too.
// Case is folded as a locale parser would ("EN-us" is English).
std::optional<InterfaceLanguage> languageOf(const QString& identifier)
{
    static const QRegularExpression separators(QStringLiteral("[-_.@]"));
    return InterfaceLanguage::fromRawValue(identifier.section(separators, 0, 0).toLower());
}

// QTranslator reads a table in place, so `bytes` must outlive `translator`.
bool load(const QString& table, QByteArray& bytes, QTranslator& translator)
{
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return translator.load(reinterpret_cast<const uchar*>(bytes.constData()),
                           static_cast<int>(bytes.size()));
}

QString translated(const QTranslator& translator, const QString& key)
{
    // ID-based tables keep the id as the source text of the empty context.
    const QString text = translator.translate(nullptr, key.toUtf8().constData());
    return text.isNull() ? key : text;
}

} // namespace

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
        if (const auto language = languageOf(identifier))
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
    if (QFileInfo(bundle.languageDirectory(rawValue())).isDir()) {
        QByteArray bytes;
        QTranslator translator;
        return load(bundle.table(rawValue()), bytes, translator) ? translated(translator, key) : key;
    }

    // The bundle's own choice: the user's languages in order, then English,
    // the language the program is written in. The first table that loads
    // answers, with or without the key.
    QList<InterfaceLanguage> candidates;
    for (const QString& identifier : bundle.languages) {
        if (const auto language = languageOf(identifier))
            candidates.append(*language);
    }
    candidates.append(english);
    for (InterfaceLanguage candidate : candidates) {
        QByteArray bytes;
        QTranslator translator;
        if (load(bundle.table(candidate.rawValue()), bytes, translator))
            return translated(translator, key);
    }
    return key;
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
