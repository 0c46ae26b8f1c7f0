#pragma once
// One image of a project document as read back.

#include <QList>
#include <QMetaType>
#include <QSize>
#include <QString>

#include "core/UIParameters.h"

struct ImageInfoFromProject {
    QString hash;
    QString inputPath;
    QString outputPath;
    UIParameters parameters;
    // An ImageState value.
    int state = 0;
    QSize size{-1, -1};
    bool highQualityImage = true;
    QString description;
};

Q_DECLARE_METATYPE(ImageInfoFromProject)
Q_DECLARE_METATYPE(QList<ImageInfoFromProject>)
