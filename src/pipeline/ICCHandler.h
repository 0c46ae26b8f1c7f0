#pragma once
// Converts the picture held in a ThreadSafeImage from its embedded ICC profile
// to sRGB and back, on the thread the handler lives in (one conversion per
// slot call). finished() is emitted at the end of every slot call, also when
// nothing could be converted, so whoever waits for it never hangs.

#include <QObject>
#include <QString>
#include <memory>

#include "backend/ThreadSafeImage.h"

class ICCHandler : public QObject {
    Q_OBJECT
public:
    explicit ICCHandler(QObject* parent = nullptr);

    // Called before either slot runs.
    void setImage(std::shared_ptr<ThreadSafeImage> image);

signals:
    void finished();

public slots:
    void applyICCProfile();
    void unApplyICCProfile();

private:
    void storeUnlessReplaced(const ProcessingImage& converted, quint64 version);

    QString sRgbProfilePath;
    QString sRgbV4ProfilePath;
    std::shared_ptr<ThreadSafeImage> imageHolder;
};
