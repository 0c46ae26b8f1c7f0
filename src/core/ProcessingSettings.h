#pragma once
// The processing parameters of every image of the current project, by image
// hash, and the record of the image open in single-image mode. GUI thread
// only; the project saver gets a copy (registered as "ProcessingSettings").

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include "core/UIParameters.h"

class ProcessingSettings : public QObject {
    Q_OBJECT
public:
    explicit ProcessingSettings(QObject* parent = nullptr);
    // Copies have no parent.
    ProcessingSettings(const ProcessingSettings& other);
    ProcessingSettings& operator=(const ProcessingSettings& other);

    // The current record becomes a copy of the hash's entry (the built-in
    // defaults when it has none); the table is not changed.
    void setCurrentImage(const QString& hash);
    // The built-in defaults when the hash has no entry.
    UIParameters parameters(const QString& hash) const;
    UIParameters currentParameters() const { return current; }
    QString currentHash() const { return currentImageHash; }

    int psfSize(const QString& hash) const { return parameters(hash).psfSize; }
    bool chromaticAberrationsState(const QString& hash) const { return parameters(hash).chromaticAberrations; }
    ProcessingMode algorithm(const QString& hash) const { return parameters(hash).algorithm; }
    DeconvolutionMethod::DeconvolutionMethod deconvolutionType(const QString& hash) const
    {
        return parameters(hash).deconvolutionType;
    }
    double sharpness(const QString& hash) const { return parameters(hash).sharpness; }
    bool denoisingState(const QString& hash) const { return parameters(hash).denoising; }
    int denoisingIntensity(const QString& hash) const { return parameters(hash).denoisingIntensity; }

    int psfSize() const { return current.psfSize; }
    bool chromaticAberrationsState() const { return current.chromaticAberrations; }
    ProcessingMode algorithm() const { return current.algorithm; }
    DeconvolutionMethod::DeconvolutionMethod deconvolutionType() const { return current.deconvolutionType; }
    double sharpness() const { return current.sharpness; }
    bool denoisingState() const { return current.denoising; }
    int denoisingIntensity() const { return current.denoisingIntensity; }

public slots:
    // Replace an existing entry: with defaultParameters(), or the given record.
    void initSettings(const QString& hash);
    void initSettings(const QString& hash, const UIParameters& parameters);

    // Per image; a missing entry starts from the built-in defaults, not from
    // defaultParameters().
    void setPsfSize(const QString& hash, int psfSize);
    void setChromaticAberrationsState(const QString& hash, bool isChecked);
    void setDeconvolutionType(const QString& hash, DeconvolutionMethod::DeconvolutionMethod deconvolutionType);
    void setAlgorithm(const QString& hash, ProcessingMode algorithm);
    void setIterationsNumber(const QString& hash, int iterationsNumber);
    void setDoCorrect(const QString& hash, bool doCorrect);
    void setFullImage(const QString& hash, bool fullImage);
    void setSharpness(const QString& hash, double sharpness);
    void setDenoisingState(const QString& hash, bool isChecked);
    void setDenoisingIntensity(const QString& hash, int value);
    void setSelectionRectangle(const QString& hash, const QRect& rectangle);

    // The current record only.
    void setPsfSize(int psfSize);
    void setChromaticAberrationsState(bool isChecked);
    void setDeconvolutionType(DeconvolutionMethod::DeconvolutionMethod deconvolutionType);
    void setAlgorithm(ProcessingMode algorithm);
    void setIterationsNumber(int iterationsNumber);
    void setDoCorrect(bool doCorrect);
    void setFullImage(bool fullImage);
    void setSharpness(double sharpness);
    void setDenoisingState(bool isChecked);
    void setDenoisingIntensity(int value);
    void setSelectionRectangle(const QRect& rectangle);
    void setSmartSpot(const QPoint& smartSpot);

    // Empties the table; the current record and hash stay.
    void clear();

private:
    UIParameters& entry(const QString& hash) { return parametersByHash[hash]; }

    QMap<QString, UIParameters> parametersByHash;
    UIParameters current;
    QString currentImageHash;
};

Q_DECLARE_METATYPE(ProcessingSettings)
