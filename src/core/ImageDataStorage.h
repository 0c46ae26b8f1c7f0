#pragma once
// The image list of the current project, and the mode flags around the single
// image. Lives on the GUI thread and is used only there; the project saver
// gets a copy (registered as "ImageDataStorage").

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

// Stored in project files: the values must not change. 1 is not used.
enum ImageState : qint32 { NotSelected = 0, ToBeProcessed = 2, Processed = 3, LoadingFailed = 4, ProcessingFailed = 5 };

inline bool isFailedState(ImageState state)
{
    return state == LoadingFailed || state == ProcessingFailed;
}

struct ImageData {
    QString hash;
    QString inputPath;
    QImage thumbnail;
    // The thumbnail was made from the fully loaded image.
    bool highQualityImage = false;
    QSize size{-1, -1};
    QString description;
    bool loaded = false;
    ImageState state = ToBeProcessed;
};

class ImageDataStorage : public QObject {
    Q_OBJECT
public:
    explicit ImageDataStorage(QObject* parent = nullptr);
    // Copies have no parent; they exist for the project saver's thread.
    ImageDataStorage(const ImageDataStorage& other);
    ImageDataStorage& operator=(const ImageDataStorage& other);

    // Appends an entry in state 2. An empty hash gets a generated one. In
    // single-image mode the entry becomes the current image. Duplicates are
    // the caller's business.
    QString addImage(const QString& path, const QString& hash = QString());
    // Compares the last path component, ignoring letter case.
    bool containsFileName(const QString& fileName) const;
    void clear();

    int count() const;
    // A default entry when index is outside the list.
    ImageData item(int index) const;
    int indexOf(const QString& hash) const;
    QStringList hashes() const;
    QStringList checkedHashes() const;

    QString inputPath(const QString& hash) const;
    QString description(const QString& hash) const;
    QImage thumbnail(const QString& hash) const;
    bool isHighQualityImage(const QString& hash) const;
    QSize imageSize(const QString& hash) const;
    // 0 for an unknown hash.
    ImageState state(const QString& hash) const;

    // Emits imageUpdated(index) even for an index outside the list, and
    // needToUpdateProject only for one inside it.
    void setState(int index, ImageState state);
    void setState(const QString& hash, ImageState state);
    void setDescription(const QString& hash, const QString& description);
    // Project loading; false for an unknown hash.
    bool updateItemInfo(const QString& hash, ImageState state, const QSize& size, const QString& description);

    bool isSingleMode() const { return singleMode; }
    // Leaving single-image mode forgets the current image.
    void setSingleMode(bool single);
    QString currentHash() const { return current; }
    bool isCurrentImageSaved() const { return currentImageSaved; }
    void setCurrentImageSaved(bool saved) { currentImageSaved = saved; }
    bool isSingleLoaded() const { return singleLoaded; }

    // MD5 of the path, the local time and a fresh UUID: the same file added
    // twice gets two keys.
    static QString generateHash(const QString& path);

signals:
    void imageUpdated(int index);
    void itemAboutToBeAdded();
    void itemAdded();
    // Only outside single-image mode.
    void noImagesChecked();
    void imagesChecked();
    void needToUpdateProject();

public slots:
    void setImage(const QString& hash, const QImage& image, const QSize& size, const QString& description,
                  bool highQualityImage, bool loaded);
    void setImage(const QString& hash, const QImage& image, const QSize& size, const QString& description,
                  bool highQualityImage);
    void setHighQualityImage(const QString& hash, const QImage& image);
    // The index must lie inside the list; another one is ignored.
    void setSingleImage(int index);
    void setSingleIsLoaded();
    void setSingleIsNotLoaded();
    // States 3 become 2.
    void checkAllProcessed();

private:
    void emitCheckedCount();

    bool singleMode = true;
    QString current;
    QVector<ImageData> items;
    bool currentImageSaved = true;
    bool singleLoaded = false;
};

Q_DECLARE_METATYPE(ImageDataStorage)
