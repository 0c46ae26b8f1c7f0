#pragma once
// Stand-in for the processing parameters, the metadata record and the sharing
// switch until the program core provides them: only what the kernel store,
// the statistics and the upload read.

#include <QByteArray>
#include <QMap>
#include <QString>

struct UIParameters {
    int psfSize = 2;
    bool chromaticAberrations = false;
    int algorithm = 0;
    int deconvolutionType = 0;
    double sharpness = -0.95;
    bool denoising = false;

    bool isLensSize4WithoutAberrations() const { return algorithm == 0 && psfSize == 4 && !chromaticAberrations; }
};

struct MetaInformation {
    QMap<QString, QString> tags;
    QString filePath;
    QByteArray fileDigest;
};

bool isPsfSharingEnabled();
void setPsfSharingEnabled(bool enabled);
