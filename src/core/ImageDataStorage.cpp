/*
 * Keeps the ordered list of loaded images, each found by the hash that addImage gives it or
 * accepts. Getters look the hash up through indexOf and answer an unknown one with an empty or
 * default value; setters ignore it. A setter that changes an entry then emits imageUpdated with
 * the entry's row, so views can refresh that row alone. Beside the list there is a little state
 * for single-image mode: the mode flag, the current hash and the saved and loaded flags.
 */
#include "core/ImageDataStorage.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTime>
#include <QUuid>

ImageDataStorage::ImageDataStorage(QObject* parent) : QObject(parent) {}

// A QObject cannot be copied, so the base starts afresh: the copy has the data but no parent and
// none of the signal connections.
ImageDataStorage::ImageDataStorage(const ImageDataStorage& other)
    : QObject(nullptr),
      singleMode(other.singleMode),
      current(other.current),
      items(other.items),
      currentImageSaved(other.currentImageSaved),
      singleLoaded(other.singleLoaded)
{
}

// Replaces the data only. The object's parent and connections stay, and no signal announces the
// new contents.
ImageDataStorage& ImageDataStorage::operator=(const ImageDataStorage& other)
{
    singleMode = other.singleMode;
    current = other.current;
    items = other.items;
    currentImageSaved = other.currentImageSaved;
    singleLoaded = other.singleLoaded;
    return *this;
}

// Makes an identifier, not a checksum of the file: the time and a random UUID go in with the path,
// so adding the same path twice gives two different hashes. The result is 32 hex digits.
QString ImageDataStorage::generateHash(const QString& path)
{
    QByteArray bytes = path.toUtf8();
    bytes.append(QTime::currentTime().toString("hh:mm:ss.zzz").toUtf8());
    bytes.append(QUuid::createUuid().toString(QUuid::WithBraces).toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The two signals bracket the append, so a listener can prepare for the new row and then finish. A
// hash passed in is kept as it is, without a search for duplicates; lookups return the first
// match.
QString ImageDataStorage::addImage(const QString& path, const QString& hash)
{
    emit itemAboutToBeAdded();
    ImageData entry;
    entry.inputPath = path;
    entry.hash = hash.isEmpty() ? generateHash(path) : hash;
    items.append(entry);
    // Set before itemAdded, so a directly connected slot already finds the new image as the
    // current one.
    if (singleMode) current = entry.hash;
    emit itemAdded();
    return entry.hash;
}

// Compares only the last part of the path and ignores case: "/a/IMG.JPG" matches "img.jpg".
bool ImageDataStorage::containsFileName(const QString& fileName) const
{
    for (const ImageData& entry : items)
        if (QFileInfo(entry.inputPath).fileName().compare(fileName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Drops the entries only; the single-mode state is left alone and no signal is sent.
void ImageDataStorage::clear()
{
    items.clear();
}

int ImageDataStorage::count() const
{
    return items.size();
}

ImageData ImageDataStorage::item(int index) const
{
    // An index out of range gives a default entry, so callers need not check the range first.
    return index >= 0 && index < items.size() ? items.at(index) : ImageData();
}

int ImageDataStorage::indexOf(const QString& hash) const
{
    // A linear scan, repeated by every lookup by hash. The index stays valid only while the list
    // is unchanged, so callers look it up anew each time.
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).hash == hash) return i;
    return -1;
}

QStringList ImageDataStorage::hashes() const
{
    QStringList list;
    for (const ImageData& entry : items) list << entry.hash;
    return list;
}

QStringList ImageDataStorage::checkedHashes() const
{
    QStringList list;
    for (const ImageData& entry : items)
        if (entry.state == ToBeProcessed) list << entry.hash;
    return list;
}

QString ImageDataStorage::inputPath(const QString& hash) const
{
    const int i = indexOf(hash);
    return i < 0 ? QString() : items.at(i).inputPath;
}

QString ImageDataStorage::description(const QString& hash) const
{
    const int i = indexOf(hash);
    return i < 0 ? QString() : items.at(i).description;
}

QImage ImageDataStorage::thumbnail(const QString& hash) const
{
    const int i = indexOf(hash);
    return i < 0 ? QImage() : items.at(i).thumbnail;
}

bool ImageDataStorage::isHighQualityImage(const QString& hash) const
{
    const int i = indexOf(hash);
    return i >= 0 && items.at(i).highQualityImage;
}

QSize ImageDataStorage::imageSize(const QString& hash) const
{
    const int i = indexOf(hash);
    // This is Qt's invalid size, so isValid() tells an unknown hash from a real size.
    return i < 0 ? QSize(-1, -1) : items.at(i).size;
}

ImageState ImageDataStorage::state(const QString& hash) const
{
    const int i = indexOf(hash);
    return i < 0 ? NotSelected : items.at(i).state;
}

// Counts the entries waiting to be processed. In batch mode none gives noImagesChecked; exactly
// one gives imagesChecked in either mode; two or more give no signal.
void ImageDataStorage::emitCheckedCount()
{
    int checked = 0;
    for (const ImageData& entry : items)
        if (entry.state == ToBeProcessed) ++checked;
    if (checked == 0 && !singleMode)
        emit noImagesChecked();
    else if (checked == 1)
        emit imagesChecked();
}

// Unlike the overload taking a hash, this one also asks for the project to be updated.
void ImageDataStorage::setState(int index, ImageState state)
{
    if (index >= 0 && index < items.size()) {
        items[index].state = state;
        emit needToUpdateProject();
    }
    emit imageUpdated(index);
    emitCheckedCount();
}

void ImageDataStorage::setState(const QString& hash, ImageState state)
{
    const int i = indexOf(hash);
    if (i >= 0) {
        items[i].state = state;
        emit imageUpdated(i);
    }
    emitCheckedCount();
}

void ImageDataStorage::setDescription(const QString& hash, const QString& description)
{
    const int i = indexOf(hash);
    if (i < 0) return;
    items[i].description = description;
    emit imageUpdated(i);
}

// Changes three fields with a single imageUpdated. Unlike setState, it does not report the checked
// count, and its result tells whether the hash was found.
bool ImageDataStorage::updateItemInfo(const QString& hash, ImageState state, const QSize& size,
                                      const QString& description)
{
    const int i = indexOf(hash);
    if (i < 0) return false;
    ImageData& entry = items[i];
    entry.state = state;
    entry.size = size;
    entry.description = description;
    emit imageUpdated(i);
    return true;
}

void ImageDataStorage::setSingleMode(bool single)
{
    singleMode = single;
    // Leaving single mode forgets the current image. Entering it selects none until addImage or
    // setSingleImage does.
    if (!single) current.clear();
}

void ImageDataStorage::setImage(const QString& hash, const QImage& image, const QSize& size, const QString& description,
                                bool highQualityImage, bool loaded)
{
    const int i = indexOf(hash);
    if (i < 0) return;
    ImageData& entry = items[i];
    entry.thumbnail = image;
    entry.highQualityImage = highQualityImage;
    entry.size = size;
    entry.description = description;
    entry.loaded = loaded;
    emit imageUpdated(i);
}

// Shorthand for an image that has arrived: it marks the entry as loaded.
void ImageDataStorage::setImage(const QString& hash, const QImage& image, const QSize& size, const QString& description,
                                bool highQualityImage)
{
    setImage(hash, image, size, description, highQualityImage, true);
}

// Swaps in the better picture and keeps the size, description and loaded flag stored earlier.
void ImageDataStorage::setHighQualityImage(const QString& hash, const QImage& image)
{
    const int i = indexOf(hash);
    if (i < 0) return;
    items[i].thumbnail = image;
    items[i].highQualityImage = true;
    emit imageUpdated(i);
}

void ImageDataStorage::setSingleImage(int index)
{
    if (index >= 0 && index < items.size()) current = items.at(index).hash;
}

void ImageDataStorage::setSingleIsLoaded()
{
    singleLoaded = true;
}

void ImageDataStorage::setSingleIsNotLoaded()
{
    singleLoaded = false;
}

// Queues the finished images for another run; entries in other states are untouched, and only
// changed rows are signalled.
void ImageDataStorage::checkAllProcessed()
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).state != Processed) continue;
        items[i].state = ToBeProcessed;
        emit imageUpdated(i);
    }
}
