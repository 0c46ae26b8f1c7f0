/*
 * Holds parameter records by image hash and, apart from them, one current record with its hash.
 * Setters that take a hash write to the table, and those without one write to the current record.
 * Selecting an image copies its table entry into the current record, and nothing here copies edits
 * back: a caller has to pass currentParameters() to initSettings() with the hash. Selecting
 * another image before that drops the edits.
 */
#include "core/ProcessingSettings.h"

ProcessingSettings::ProcessingSettings(QObject* parent) : QObject(parent) {}

// QObject cannot be copied, so the base is built afresh without a parent, and signal connections
// do not carry over.
ProcessingSettings::ProcessingSettings(const ProcessingSettings& other)
    : QObject(nullptr),
      parametersByHash(other.parametersByHash),
      current(other.current),
      currentImageHash(other.currentImageHash)
{
}

// The QObject part is left alone, so the target's parent and connections survive.
ProcessingSettings& ProcessingSettings::operator=(const ProcessingSettings& other)
{
    parametersByHash = other.parametersByHash;
    current = other.current;
    currentImageHash = other.currentImageHash;
    return *this;
}

void ProcessingSettings::setCurrentImage(const QString& hash)
{
    // This is a copy, so later changes to the table entry do not show in the current record until
    // the image is selected again.
    current = parameters(hash);
    currentImageHash = hash;
}

UIParameters ProcessingSettings::parameters(const QString& hash) const
{
    // value() leaves the table unchanged, so reading an unknown hash adds no entry.
    return parametersByHash.value(hash, UIParameters());
}

void ProcessingSettings::initSettings(const QString& hash)
{
    // The defaults are fetched at the call and stored by value; insert() overwrites whatever the
    // hash had before.
    parametersByHash.insert(hash, defaultParameters());
}

void ProcessingSettings::initSettings(const QString& hash, const UIParameters& parameters)
{
    parametersByHash.insert(hash, parameters);
}

// QMap::operator[] default-constructs a missing entry: the built-in defaults.
void ProcessingSettings::setPsfSize(const QString& hash, int psfSize)
{
    entry(hash).psfSize = psfSize;
}

void ProcessingSettings::setChromaticAberrationsState(const QString& hash, bool isChecked)
{
    // Touches one field. On an unknown hash it also creates the entry, with the other fields at
    // their built-in defaults.
    entry(hash).chromaticAberrations = isChecked;
}

void ProcessingSettings::setDeconvolutionType(const QString& hash,
                                              DeconvolutionMethod::DeconvolutionMethod deconvolutionType)
{
    entry(hash).deconvolutionType = deconvolutionType;
}

void ProcessingSettings::setAlgorithm(const QString& hash, ProcessingMode algorithm)
{
    entry(hash).algorithm = algorithm;
}

void ProcessingSettings::setIterationsNumber(const QString& hash, int iterationsNumber)
{
    entry(hash).iterationsNumber = iterationsNumber;
}

void ProcessingSettings::setDoCorrect(const QString& hash, bool doCorrect)
{
    entry(hash).doCorrect = doCorrect;
}

void ProcessingSettings::setFullImage(const QString& hash, bool fullImage)
{
    entry(hash).fullImage = fullImage;
}

void ProcessingSettings::setSharpness(const QString& hash, double sharpness)
{
    entry(hash).sharpness = sharpness;
}

void ProcessingSettings::setDenoisingState(const QString& hash, bool isChecked)
{
    entry(hash).denoising = isChecked;
}

void ProcessingSettings::setDenoisingIntensity(const QString& hash, int value)
{
    entry(hash).denoisingIntensity = value;
}

void ProcessingSettings::setSelectionRectangle(const QString& hash, const QRect& rectangle)
{
    entry(hash).selectionRectangle = rectangle;
}

void ProcessingSettings::setPsfSize(int psfSize)
{
    current.psfSize = psfSize;
}

void ProcessingSettings::setChromaticAberrationsState(bool isChecked)
{
    current.chromaticAberrations = isChecked;
}

void ProcessingSettings::setDeconvolutionType(DeconvolutionMethod::DeconvolutionMethod deconvolutionType)
{
    current.deconvolutionType = deconvolutionType;
}

void ProcessingSettings::setAlgorithm(ProcessingMode algorithm)
{
    current.algorithm = algorithm;
}

void ProcessingSettings::setIterationsNumber(int iterationsNumber)
{
    current.iterationsNumber = iterationsNumber;
}

void ProcessingSettings::setDoCorrect(bool doCorrect)
{
    current.doCorrect = doCorrect;
}

void ProcessingSettings::setFullImage(bool fullImage)
{
    current.fullImage = fullImage;
}

void ProcessingSettings::setSharpness(double sharpness)
{
    current.sharpness = sharpness;
}

void ProcessingSettings::setDenoisingState(bool isChecked)
{
    current.denoising = isChecked;
}

void ProcessingSettings::setDenoisingIntensity(int value)
{
    current.denoisingIntensity = value;
}

void ProcessingSettings::setSelectionRectangle(const QRect& rectangle)
{
    current.selectionRectangle = rectangle;
}

void ProcessingSettings::setSmartSpot(const QPoint& smartSpot)
{
    // The spot has no setter by hash; it reaches the table as part of a whole record given to
    // initSettings().
    current.smartSpot = smartSpot;
}

void ProcessingSettings::clear()
{
    // Afterwards parameters() yields built-in defaults even for the current hash, while
    // currentParameters() still returns the old record until setCurrentImage() is called.
    parametersByHash.clear();
}
