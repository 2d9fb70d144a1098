/*
 * Checks the German and English texts from the shipped catalogues and from the C library. The
 * language set by SetMessageLanguage outlives the test that chose it, which is why the fixture
 * sets up and puts back this shared state around each test. TrInto takes its language with each
 * call and must leave the chosen one alone.
 */
#include "platform/format.h"
#include "platform/translate_context.h"
#include "support/locations.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>

namespace qx5 {
namespace {

/// The shipped catalogues, as the program binds them; English again afterwards.
class Translation : public ::testing::Test {
protected:
    // Binding anew each time also undoes the folder without catalogues that one of the tests
    // binds.
    void SetUp() override { BindCatalogues(test::BuildDir() / "share/qx5/locale"); }
    void TearDown() override { SetMessageLanguage("en"); }
};

TEST_F(Translation, TheChosenLanguageHoldsForEveryDomainUntilAnotherIsChosen) {
    EXPECT_THAT(CatalogueLanguages("qx5"), ::testing::Contains("de"));
    // The program keeps the "C" locale for numbers, in which gettext would ignore any language.
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    SetMessageLanguage("de");
    EXPECT_EQ(Tr("&File"), "&Datei");
    EXPECT_EQ(TrCommon("Warning"), "Warnung");
    EXPECT_EQ(Format(Tr("Active connections: %d of %d"), 2, 5), "Aktive Verbindungen: 2 von 5");
    // Under a German LC_NUMERIC, printf would write 1.5 as "1,5".
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "numbers stay as files and peers write them";
    SetMessageLanguage("en");
    EXPECT_EQ(Tr("&File"), "&File");
    SetMessageLanguage("fr"); // no catalogue: the system's English texts
    EXPECT_EQ(Tr("&File"), "&File");
}

TEST_F(Translation, TheSystemsOwnTextsKeepTheirUmlautsInGerman) {
    if (!std::filesystem::exists("/usr/share/locale/de/LC_MESSAGES/libc.mo"))
        GTEST_SKIP() << "the C library's German texts (libc-l10n) are not installed";
    SetMessageLanguage("de");
    EXPECT_STREQ(std::strerror(ENOENT), "Datei oder Verzeichnis nicht gefunden");
    EXPECT_STREQ(std::strerror(EACCES), "Keine Berechtigung");
    // Before, every umlaut of these texts came out as "?".
    std::string withUmlauts;
    // Linux numbers its errors up to 133. The byte 0xC3 begins the UTF-8 form of ä, ö, ü and ß, so
    // this gathers the messages that contain such a letter.
    for (int code = 1; code < 134; ++code)
        if (const std::string text = std::strerror(code); text.find_first_of("\xC3") != std::string::npos)
            withUmlauts += text + "\n";
    EXPECT_THAT(withUmlauts, ::testing::HasSubstr("ä"));
    EXPECT_THAT(withUmlauts, ::testing::Not(::testing::HasSubstr("?")));
}

TEST_F(Translation, ATextWithAContextHasATranslationOfItsOwn) {
    SetMessageLanguage("de");
    EXPECT_EQ(Tr("Subject"), "Inhaber"); // of a certificate
    EXPECT_EQ(TrCtx("message", "Subject"), "Betreff");
    // On a miss the text must come back alone, without the context that was part of the lookup.
    EXPECT_EQ(TrCtx("message", "no such text"), "no such text");
    SetMessageLanguage("en");
    EXPECT_EQ(TrCtx("message", "Subject"), "Subject");
}

TEST_F(Translation, AReadersLanguageIsTheirsWhateverTheOperatorsIs) {
    for (const std::string operatorLanguage : {"en", "de"}) {
        SetMessageLanguage(operatorLanguage);
        EXPECT_EQ(TrInto("de", "No such file"), "Datei nicht vorhanden") << operatorLanguage;
        EXPECT_EQ(TrInto("en", "No such file"), "No such file") << operatorLanguage;
        EXPECT_EQ(Format(TrInto("de", "Resource \"%s\" not found"), "/x"), "Ressource \"/x\" nicht gefunden");
        EXPECT_EQ(TrInto("de", "no such text"), "no such text");
        EXPECT_EQ(TrInto("../de", "No such file"), "No such file") << "a language is no path";
    }
    // The loop ended with "de" as the operator's language, and the calls for "en" since then must
    // not have changed it.
    EXPECT_EQ(Tr("No such file"), "Datei nicht vorhanden") << "the operator's language stays";
}

TEST_F(Translation, AFolderWithoutCataloguesOffersNoLanguage) {
    // Nothing here creates this folder: one that does not exist must count as one without
    // languages.
    const Path empty = std::filesystem::temp_directory_path() / "qx5-no-catalogues";
    BindCatalogues(empty);
    EXPECT_THAT(CatalogueLanguages("qx5"), ::testing::IsEmpty());
    // Choosing a language without a catalogue is no error; the texts just stay as they are in the
    // source.
    SetMessageLanguage("de");
    EXPECT_EQ(Tr("&File"), "&File");
    EXPECT_EQ(TrInto("de", "No such file"), "No such file");
}

} // namespace
} // namespace qx5
