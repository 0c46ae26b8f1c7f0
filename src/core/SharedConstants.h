#pragma once
// Process-wide names and colours. They exist before main and are read only;
// nothing reads them before main starts.

#include <QColor>
#include <QString>

// Element and attribute names of the project file, exactly as they stand in
// the format (letter case included).
extern const QString keyAlgorithm;
extern const QString keyDeconvolutionType;
extern const QString keyDenoising;
extern const QString keyFolder;
extern const QString keyHash;
extern const QString keyHeight;
extern const QString keyHighQualityPreview;
extern const QString keyImage;
extern const QString keyImagePaths;
extern const QString keyImages;
extern const QString keyInput;
extern const QString keyIntensity;
extern const QString keyIsChecked;
extern const QString keyMetaData;
extern const QString keyOutput;
extern const QString keyPsfSize;
extern const QString keySharpness;
extern const QString keySize;
extern const QString keyState;
extern const QString keyUiParameters;
extern const QString keyVersion;
extern const QString keyWidth;

// Names under which loaders and savers are registered.
extern const QString storageTypeFilesystem;
extern const QString storageTypeMemorySource;
extern const QString storageTypeMemoryResult;
extern const QString storageTypePhotoshop;
extern const QString storageTypeNull;
// The filter plug-in's result path of every processing task, and the one
// path under which its saver writes back to the host.
extern const QString taskPathPhotoshop;
extern const QString storageTagPhotoshopSave;

// The user-interface font family, as every style sheet names it.
extern const QString fontFamilyClan;

// The palette; the style sheets repeat these values as text.
extern const QColor paletteGray60;
extern const QColor paletteGray77;
extern const QColor paletteGray115;
extern const QColor paletteGray164;
extern const QColor paletteGray184;
extern const QColor paletteGray223;
extern const QColor paletteGray240;
extern const QColor paletteBlue;
extern const QColor paletteCrimson;
