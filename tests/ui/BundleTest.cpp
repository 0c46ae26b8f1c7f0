/*
 * Checks the pictures and the font built into the program. The names in the bundle table are
 * loaded one after another, tested according to their kind and laid out on one sheet for a
 * screenshot. The other tests search the resource folder for rendered files and ask which font a
 * dialog's label really gets.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QDirIterator>
#include <QFontInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <iterator>

#include "BundleNames.h"
#include "support/Locations.h"
#include "support/UiHarness.h"
#include "ui/InfoDialog.h"

namespace {

// The loupe cursors among the pictures.
bool isCursor(const QString& name)
{
    return name.startsWith(":/pointer");
}

// Only tells flat from not flat: it stops after the row that brings the second colour. An empty
// image gives 0 and a flat one 1; from 2 up the number is no full count.
int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 2; ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return colours.size();
}

TEST(BundleTest, EveryNameLoads)
{
    QWidget sheet;
    sheet.setStyleSheet("background: rgb(77,77,77);");
    auto* grid = new QGridLayout(&sheet);
    int place = 0;
    for (int i = bundle::firstAnimation; i < int(std::size(bundle::names)); ++i) {
        const char* name = bundle::names[i];
        SCOPED_TRACE(name);
        QPixmap picture(name);
        ASSERT_FALSE(picture.isNull());
        EXPECT_GE(colourCount(picture.toImage()), 2) << "a flat picture";
        // The table's order matters: entries from firstAnimation up to firstPicture must be GIFs
        // with at least two frames.
        if (i < bundle::firstPicture) {
            QImageReader reader(name);
            EXPECT_EQ(reader.format(), "gif");
            EXPECT_GE(reader.imageCount(), 2);
        }
        if (isCursor(name)) {
            // The hot spot is the centre, so a 32 x 32 picture would get (16, 16).
            const QCursor cursor(picture, picture.width() / 2, picture.height() / 2);
            EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
            EXPECT_FALSE(cursor.pixmap().isNull());
        }
        auto* label = new QLabel(&sheet);
        label->setPixmap(picture.width() > 200 ? picture.scaledToWidth(200, Qt::SmoothTransformation) : picture);
        // Six to a row: place 7 lands in row 1, column 1.
        grid->addWidget(label, place / 6, place % 6);
        ++place;
    }
    sheet.adjustSize();
    EXPECT_TRUE(uitest::screenshot(&sheet, "bundle-pictures"));
}

TEST(BundleTest, ResourcesHoldNoRenderedPictureOrFont)
{
    QStringList binaries;
    QDirIterator files(QString::fromStdString(locations::resources()), QDir::Files, QDirIterator::Subdirectories);
    const QStringList refused = {"png", "gif", "ico", "jpg", "jpeg", "bmp", "ttf", "otf", "woff", "woff2", "pfb"};
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        // Offenders are collected so that one failure names them all. The suffix is lowered first,
        // so Logo.PNG is found too.
        if (refused.contains(file.suffix().toLower())) binaries << file.filePath();
    }
    EXPECT_TRUE(binaries.isEmpty()) << binaries.join(", ").toStdString();
}

TEST(BundleTest, DialogLabelResolvesToThePackagedFamily)
{
    InfoDialog box;
    box.show();
    auto* label = box.findChild<QLabel*>("label");
    // QFontInfo reports the font that was actually matched; the label's own font would only repeat
    // the family asked for, even if a substitute were drawn.
    EXPECT_EQ(QFontInfo(label->font()).family(), VELK_CLAN_FAMILY);
    EXPECT_EQ(label->font().pointSize(), 10);
    box.hide();
}

}  // namespace
