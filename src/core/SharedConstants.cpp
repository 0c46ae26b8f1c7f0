/*
 * Defines the constants once, so that the whole program shares one object for each. They are built
 * during static initialisation, whose order between source files is not fixed; a global elsewhere
 * that reads one in its own initialiser may find it not yet built.
 */
#include "core/SharedConstants.h"

// SettingsManager.cpp has private keys with some of the same names but other texts, such as
// "UIParameters/algorithm" for keyAlgorithm. Including this header there would make those names
// ambiguous.
const QString keyAlgorithm = QStringLiteral("Algorithm");
const QString keyDeconvolutionType = QStringLiteral("deconvolutionType");
const QString keyDenoising = QStringLiteral("denoising");
const QString keyFolder = QStringLiteral("folder");
const QString keyHash = QStringLiteral("hash");
const QString keyHeight = QStringLiteral("height");
const QString keyHighQualityPreview = QStringLiteral("highQualityPreview");
const QString keyImage = QStringLiteral("image");
const QString keyImagePaths = QStringLiteral("imagePaths");
const QString keyImages = QStringLiteral("images");
const QString keyInput = QStringLiteral("input");
const QString keyIntensity = QStringLiteral("intensity");
const QString keyIsChecked = QStringLiteral("isChecked");
const QString keyMetaData = QStringLiteral("metaData");
const QString keyOutput = QStringLiteral("output");
const QString keyPsfSize = QStringLiteral("PSFsize");
const QString keySharpness = QStringLiteral("sharpness");
const QString keySize = QStringLiteral("size");
const QString keyState = QStringLiteral("state");
const QString keyUiParameters = QStringLiteral("UIparameters");
const QString keyVersion = QStringLiteral("version");
const QString keyWidth = QStringLiteral("width");

const QString storageTypeFilesystem = QStringLiteral("Filesystem");
const QString storageTypeMemorySource = QStringLiteral("MemorySource");
const QString storageTypeMemoryResult = QStringLiteral("MemoryResult");
const QString storageTypePhotoshop = QStringLiteral("Photoshop");
// An ordinary four-letter text, so isNull() and isEmpty() are both false for it.
const QString storageTypeNull = QStringLiteral("NULL");
// Differs from storageTypePhotoshop in letter case alone; QString compares case-sensitively by
// default, so the two do not match.
const QString taskPathPhotoshop = QStringLiteral("PHOTOSHOP");
const QString storageTagPhotoshopSave = QStringLiteral("PHOTOSHOP_SAVE");

const QString fontFamilyClan = QStringLiteral("Clan");

const QColor paletteGray60(60, 60, 60);
const QColor paletteGray77(77, 77, 77);
const QColor paletteGray115(115, 116, 114);
const QColor paletteGray164(164, 164, 164);
const QColor paletteGray184(184, 184, 184);
const QColor paletteGray223(223, 223, 223);
const QColor paletteGray240(240, 240, 240);
const QColor paletteBlue(0, 154, 217);
const QColor paletteCrimson(156, 26, 80);
