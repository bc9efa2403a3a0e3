#include "controller/text/InterfaceLanguage.h"
#include "controller/text/TextCatalogue.h"
#include "support/base/QtPrinting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace lumatra {
namespace {

// The tables the build lays out in its application folder.
ResourceBundle builtBundle()
{
    return {QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}};
}

// A bundle in a temporary folder, filled per test from the built tables.
class ScratchBundle {
public:
    ResourceBundle bundle(const QStringList& languages = {}) const
    {
        return {dir_.path(), languages};
    }
    void copyTable(const QString& code) const
    {
        makeDirectory(code);
        ASSERT_TRUE(QFile::copy(builtBundle().table(code), bundle().table(code)));
    }
    void makeDirectory(const QString& code) const
    {
        ASSERT_TRUE(QDir().mkpath(bundle().languageDirectory(code)));
    }
    void write(const QString& path, const QByteArray& content) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private:
    QTemporaryDir dir_;
};

std::string builtText(InterfaceLanguage language, const QString& key)
{
    return language.text(key, builtBundle()).toStdString();
}

TEST(InterfaceLanguage, CodesAndNames)
{
    const std::pair<const char*, const char*> expected[] = {
        {"ko", "한국어"}, {"ja", "日本語"}, {"en", "English"}};
    ASSERT_EQ(std::size(InterfaceLanguage::allCases), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const InterfaceLanguage language = InterfaceLanguage::allCases[i];
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(language.rawValue().toStdString(), expected[i].first);
        EXPECT_EQ(language.id(), language.rawValue());
        EXPECT_EQ(language.name().toStdString(), expected[i].second);
        const auto parsed = InterfaceLanguage::fromRawValue(language.rawValue());
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(*parsed == language);
    }
    for (const char* text : {"", "KO", "Ja", "en ", " en", "en-US", "kr", "jp", "eng"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(InterfaceLanguage::fromRawValue(QString::fromLatin1(text)));
    }
}

TEST(InterfaceLanguage, PreferredTakesTheSavedCodeThenTheSystemLanguagesThenEnglish)
{
    struct Case {
        const char* label;
        std::optional<QString> saved;
        QStringList system;
        InterfaceLanguage::Case expected;
    };
    const Case cases[] = {
        {"a saved code wins over the system", "ja", {"ko-KR", "en-US"}, InterfaceLanguage::japanese},
        {"an unknown saved code is ignored; the first matching system language decides", "fr",
         {"de-DE", "ja-JP", "ko-KR"}, InterfaceLanguage::japanese},
        {"the saved code is case-sensitive", "EN", {"ko-KR"}, InterfaceLanguage::korean},
        {"the saved code is not trimmed", "en ", {"ja"}, InterfaceLanguage::japanese},
        {"an empty saved text counts as none", "", {"ko"}, InterfaceLanguage::korean},
        {"no match falls back to English", std::nullopt, {"zh-Hans-CN", "de-DE"},
         InterfaceLanguage::english},
        {"no system languages at all", std::nullopt, {}, InterfaceLanguage::english},
        {"only the primary subtag counts", std::nullopt, {"zh-Hant-TW", "ja"},
         InterfaceLanguage::japanese},
        {"POSIX locale names from the environment", std::nullopt, {"ko_KR.UTF-8"},
         InterfaceLanguage::korean},
        {"identifiers without a language are skipped; case is folded", std::nullopt,
         {"C", "", "-JP", "KO-kr"}, InterfaceLanguage::korean},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(InterfaceLanguage::preferred(c.saved, c.system).rawValue().toStdString(),
                  InterfaceLanguage(c.expected).rawValue().toStdString());
    }
}

TEST(InterfaceLanguage, MissingKeyGivesTheKeyItself)
{
    for (InterfaceLanguage language : InterfaceLanguage::allCases) {
        SCOPED_TRACE(language.rawValue().toStdString());
        EXPECT_EQ(builtText(language, QStringLiteral("status.no_such_key")), "status.no_such_key");
        EXPECT_EQ(builtText(language, QString()), "");
    }
}

TEST(InterfaceLanguage, APresentLanguageDirectoryNeverBorrowsAnotherLanguage)
{
    const QString key = QStringLiteral("status.ready");
    const std::string untranslated = key.toStdString();
    ScratchBundle scratch;
    scratch.copyTable(QStringLiteral("en"));
    scratch.makeDirectory(QStringLiteral("ko")); // no table inside
    scratch.makeDirectory(QStringLiteral("ja"));
    scratch.write(scratch.bundle().table(QStringLiteral("ja")), "not a table");

    const ResourceBundle bundle = scratch.bundle({QStringLiteral("en-US")});
    EXPECT_EQ(InterfaceLanguage(InterfaceLanguage::english).text(key, bundle).toStdString(),
              builtText(InterfaceLanguage::english, key));
    EXPECT_EQ(InterfaceLanguage(InterfaceLanguage::korean).text(key, bundle).toStdString(),
              untranslated);
    EXPECT_EQ(InterfaceLanguage(InterfaceLanguage::japanese).text(key, bundle).toStdString(),
              untranslated);
}

TEST(InterfaceLanguage, AMissingLanguageDirectoryFallsBackToTheBundlesChoice)
{
    const QString key = QStringLiteral("action.quit");
    struct Case {
        const char* label;
        QStringList tables;
        QStringList languages;
        std::optional<InterfaceLanguage::Case> answeredBy; // none: the key itself
    };
    const Case cases[] = {
        {"the user's first language with a table", {"ja", "en"}, {"fr-FR", "ja-JP"},
         InterfaceLanguage::japanese},
        {"English when no user language has a table", {"ja", "en"}, {"de-DE"},
         InterfaceLanguage::english},
        {"the missing language itself is passed over", {"ja", "en"}, {"ko-KR", "de"},
         InterfaceLanguage::english},
        {"the key when the bundle has no usable table", {}, {"ko-KR", "ja"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchBundle scratch;
        for (const QString& code : c.tables)
            scratch.copyTable(code);
        const std::string expected =
            c.answeredBy ? builtText(*c.answeredBy, key) : key.toStdString();
        const InterfaceLanguage korean = InterfaceLanguage::korean;
        EXPECT_EQ(korean.text(key, scratch.bundle(c.languages)).toStdString(), expected);
    }
}

TEST(InterfaceLanguage, PrivacyTextDropsTheTitleParagraph)
{
    struct Case {
        const char* label;
        std::optional<QByteArray> file; // none: no file
        std::string expected;
    };
    const std::string contact = InterfaceLanguage::privacyContact().toStdString();
    const Case cases[] = {
        {"three paragraphs", "Title\n\nFirst\n\nSecond\n", "First\n\nSecond"},
        {"only a title", "Privacy\n", ""},
        {"an empty file", "", ""},
        {"line breaks inside a paragraph stay; white space around goes",
         "Title\n\n  One\nparagraph \n\n\n", "One\nparagraph"},
        {"no file", std::nullopt, contact},
        {"not UTF-8", "Title\n\nCaf\xe9\n", contact},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchBundle scratch;
        const InterfaceLanguage language = InterfaceLanguage::japanese;
        if (c.file) {
            scratch.makeDirectory(language.rawValue());
            scratch.write(scratch.bundle().privacyNotice(language.rawValue()), *c.file);
        }
        EXPECT_EQ(language.privacyText(scratch.bundle()).toStdString(), c.expected);
    }
    EXPECT_FALSE(QString::fromStdString(contact).trimmed().isEmpty());
    EXPECT_EQ(contact.find('\n'), std::string::npos);
}

TEST(TextCatalogue, ReadsEachLanguageOnFirstUseAndKeepsIt)
{
    const QString key = QStringLiteral("action.quit");
    const InterfaceLanguage english = InterfaceLanguage::english;
    const InterfaceLanguage japanese = InterfaceLanguage::japanese;
    ScratchBundle scratch;
    scratch.copyTable(QStringLiteral("en"));
    scratch.copyTable(QStringLiteral("ja"));
    scratch.write(scratch.bundle().privacyNotice(QStringLiteral("en")), "Title\n\nFirst\n");
    const TextCatalogue catalogue(scratch.bundle());

    EXPECT_EQ(catalogue.text(english, key).toStdString(), builtText(english, key));
    EXPECT_EQ(catalogue.text(english, QStringLiteral("status.no_such_key")), "status.no_such_key");
    EXPECT_EQ(catalogue.privacyText(english), "First");

    // What was read stays; what was not is read when first asked for.
    ASSERT_TRUE(QFile::remove(scratch.bundle().table(QStringLiteral("en"))));
    ASSERT_TRUE(QFile::remove(scratch.bundle().table(QStringLiteral("ja"))));
    scratch.write(scratch.bundle().privacyNotice(QStringLiteral("en")), "Title\n\nChanged\n");
    EXPECT_EQ(catalogue.text(english, key).toStdString(), builtText(english, key));
    EXPECT_EQ(catalogue.privacyText(english), "First");
    EXPECT_EQ(catalogue.text(japanese, key), key);
    EXPECT_EQ(catalogue.privacyText(japanese), InterfaceLanguage::privacyContact());
}

} // namespace
} // namespace lumatra
