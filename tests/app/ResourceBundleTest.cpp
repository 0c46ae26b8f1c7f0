/*
 * Walks the list in BundleNames.h and opens the entries as the program would, as raw resources,
 * animations, pictures, font and catalogues. The two index constants there split the list, so a
 * name added before the pictures means adjusting them.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QMovie>
#include <QResource>
#include <QTranslator>
#include <iterator>

#include "AppEnvironment.h"
#include "BundleNames.h"

namespace {

TEST(ResourceBundle, EveryEntryIsStoredUncompressed)
{
    for (const char* name : bundle::names) {
        const QResource resource(name);
        ASSERT_TRUE(resource.isValid()) << name;
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression) << name;
        EXPECT_GT(resource.size(), 0) << name;
    }
}

TEST(ResourceBundle, PicturesDecodeAndAnimationsHaveSeveralFrames)
{
    // Covers indexes 3 and 4; the font and the two catalogues come before them.
    for (int i = bundle::firstAnimation; i < bundle::firstPicture; ++i) {
        QMovie movie(bundle::names[i]);
        EXPECT_TRUE(movie.isValid()) << bundle::names[i];
        EXPECT_EQ(movie.format(), "gif") << bundle::names[i];
        EXPECT_GE(movie.frameCount(), 2) << bundle::names[i];
    }
    for (int i = bundle::firstPicture; i < int(std::size(bundle::names)); ++i) {
        // Naming the format makes the load fail for data that is not PNG, where Qt would otherwise
        // try other decoders.
        const QImage picture(bundle::names[i], "PNG");
        EXPECT_FALSE(picture.isNull()) << bundle::names[i];
    }
}

TEST(ResourceBundle, FontIsThePackagedFamily)
{
    // Returns -1 if the data cannot be loaded as a font, so the family is asked for only after the
    // check.
    const int id = QFontDatabase::addApplicationFont(":/font/clan");
    ASSERT_GE(id, 0);
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{VELK_CLAN_FAMILY});
}

TEST(ResourceBundle, CataloguesTranslateTheErrorTexts)
{
    const struct {
        const char* file;
        QString translated;
    } cases[] = {
        {"velkaro_de", QString::fromUtf8("Unbekannter Fehler aufgetreten")},
        {"velkaro_fr", QString::fromUtf8("Une erreur inconnue s'est produite")},
    };
    for (const auto& row : cases) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(row.file, ":/languages/languages")) << row.file;
        EXPECT_EQ(translator.translate("Application", "Unknown error occurred"), row.translated);
        // Translations are looked up by context, so the same text needs its own entry under each
        // of the two.
        EXPECT_EQ(translator.translate("ImageProcessor", "Unknown error occurred"), row.translated);
    }
}

}  // namespace
