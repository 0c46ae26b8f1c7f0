#pragma once
// The project document: one line of XML, version "A", read back also from
// version "0" and unversioned documents, whose parameters are migrated.
// Plain functions on values: usable on any thread, one reader per document.

#include <QIODevice>
#include <QList>
#include <QString>
#include <QXmlStreamReader>
#include <functional>

#include "core/UIParameters.h"
#include "pipeline/ImageInfoFromProject.h"

class ImageDataStorage;
struct ImageData;
class ProcessingSettings;
class OutputSettings;
class QXmlStreamWriter;

struct ProjectDocument {
    QString folder;
    QList<ImageInfoFromProject> images;
};

// The whole document, thumbnails aside. saveThumbnail, when given, runs for
// each entry where its element is written.
void writeProjectDocument(QXmlStreamWriter& writer, const ImageDataStorage& storage,
                          const ProcessingSettings& uiSettings, const OutputSettings& outputSettings,
                          const std::function<void(const ImageData& entry)>& saveThumbnail = {});

// Lens level 4 without aberration correction is stored as level 5.
int storedPsfSize(const UIParameters& parameters);

class ProjectFileReader {
public:
    // The device is read as it is: an unopened one yields nothing.
    explicit ProjectFileReader(QIODevice* device);

    // Both scans stop at the document's end or at a read error; a record cut
    // short is dropped, so a document without its folder element gives no
    // records. problem() then says what went wrong.
    ProjectDocument read();
    QString problem() const { return trouble; }

    // Version "0" and unversioned documents hold older level numbers and
    // sharpness values; "A" folds the aberration flag into level 4 and 5.
    static void migrateProjectParameters(UIParameters& parameters, const QString& version);

private:
    // False when the folder element was not found.
    bool readProjectHeader();
    QList<ImageInfoFromProject> readProjectImages();
    // False when the document ended before the record's end tag.
    bool readProjectImage(ImageInfoFromProject& record);
    UIParameters readProjectParameters();
    QString readElementText();
    QString readNamedElementText(const QString& name);
    // Move to the next start or end tag; false at an end tag or the end.
    bool nextStartElement();
    void advance();
    bool stopped() const { return reader.atEnd() || reader.hasError(); }

    QXmlStreamReader reader;
    QString version = "0";
    QString folder;
    QString trouble;
};
