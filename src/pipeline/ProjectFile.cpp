/*
 * Writes a project as XML and reads it back with a forward-only stream reader. read() takes the
 * header first and the image records after it from the same stream, so what matters about each
 * helper is where it leaves the reader: the text helpers normally stop on the element's end tag,
 * and the code that reads a group then steps on to the group's own. Those single steps count on
 * the one-line form, with no whitespace between tags. Parameters pass through
 * migrateProjectParameters() before a record is handed out.
 */
#include "pipeline/ProjectFile.h"

#include <QXmlStreamWriter>

#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/ProcessingSettings.h"
#include "core/SharedConstants.h"
#include "core/SharpnessSlider.h"
#include "core/UILog.h"

namespace {

// migrateProjectParameters() compares with the same letter, so a new one here needs a branch
// there; without it a stored level 5 would come back unconverted.
const QString currentVersion = "A";

// XML 1.0 carries no control character but tab, line feed and carriage
// return, no U+FFFE or U+FFFF and no unpaired surrogate; the writer fails on
// any of them and the whole document is lost.
bool isXmlText(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        // A valid pair takes two units: U+1F600 is D83D DE00, and the extra step of the index
        // passes DE00, which would otherwise be rejected as a lone low surrogate.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 == text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode())) return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// The text with what XML cannot carry shown as U+FFFD, for the log.
QString printable(const QString& text)
{
    QString shown;
    for (const QChar c : text) shown += isXmlText(QString(c)) ? c : QChar(QChar::ReplacementCharacter);
    return shown;
}

}  // namespace

// The document has no element for the aberration flag, so the level carries it: lens level 4 with
// the flag off is written as 5, with the flag on as 4. migrateProjectParameters() undoes this on
// reading.
int storedPsfSize(const UIParameters& parameters)
{
    return parameters.isLensSize4WithoutAberrations() ? 5 : parameters.psfSize;
}

void writeProjectDocument(QXmlStreamWriter& writer, const ImageDataStorage& storage,
                          const ProcessingSettings& uiSettings, const OutputSettings& outputSettings,
                          const std::function<void(const ImageData& entry)>& saveThumbnail)
{
    writer.writeStartDocument();
    writer.writeStartElement(keyImages);
    // The version has to precede the folder: readProjectHeader() stops at the folder element and
    // would otherwise keep its default "0", and the records would be migrated as old ones.
    writer.writeTextElement(keyVersion, currentVersion);
    const QString destination = outputSettings.destinationFolder();
    if (isXmlText(destination)) {
        writer.writeTextElement(keyFolder, destination);
    } else {
        UILog(UILog::Error)
            << QString("Project file: destination folder %1 cannot be stored, left empty").arg(printable(destination));
        // The element is written even when empty, because the reader looks for it to find the end
        // of the header and would run through the whole document without it.
        writer.writeTextElement(keyFolder, QString());
    }
    // By index: a look-up by hash walks the list.
    for (int i = 0; i < storage.count(); ++i) {
        const ImageData entry = storage.item(i);
        // One record the document cannot hold is left out, so the rest is still saved.
        if (!isXmlText(entry.hash) || !isXmlText(entry.inputPath) ||
            !isXmlText(outputSettings.outputPath(entry.hash)) || !isXmlText(entry.description)) {
            UILog(UILog::Error) << QString(
                                       "Project file: image %1 left out, its record holds a character XML cannot carry")
                                       .arg(printable(entry.inputPath));
            continue;
        }
        writer.writeStartElement(keyImage);
        writer.writeAttribute(keyHash, entry.hash);
        writer.writeStartElement(keySize);
        writer.writeTextElement(keyWidth, QString::number(entry.size.width()));
        writer.writeTextElement(keyHeight, QString::number(entry.size.height()));
        writer.writeEndElement();
        writer.writeTextElement(keyHighQualityPreview, entry.highQualityImage ? "1" : "0");
        writer.writeStartElement(keyImagePaths);
        writer.writeTextElement(keyInput, entry.inputPath);
        writer.writeTextElement(keyOutput, outputSettings.outputPath(entry.hash));
        writer.writeEndElement();
        if (saveThumbnail) saveThumbnail(entry);
        const UIParameters parameters = uiSettings.parameters(entry.hash);
        writer.writeStartElement(keyUiParameters);
        // The order of these elements is part of the format: readProjectParameters() asks for them
        // one after another, and a name met out of turn reads as empty text and so as 0.
        writer.writeTextElement(keyPsfSize, QString::number(storedPsfSize(parameters)));
        writer.writeTextElement(keyAlgorithm, QString::number(static_cast<int>(parameters.algorithm)));
        writer.writeTextElement(keyDeconvolutionType, QString::number(static_cast<int>(parameters.deconvolutionType)));
        // QString::number() keeps six significant digits of a floating-point value by default.
        writer.writeTextElement(keySharpness, QString::number(parameters.sharpness));
        writer.writeStartElement(keyDenoising);
        writer.writeTextElement(keyIsChecked, parameters.denoising ? "1" : "0");
        writer.writeTextElement(keyIntensity, QString::number(parameters.denoisingIntensity));
        writer.writeEndElement();
        writer.writeEndElement();
        writer.writeTextElement(keyState, QString::number(static_cast<int>(entry.state)));
        writer.writeTextElement(keyMetaData, entry.description);
        writer.writeEndElement();
    }
    // Not writeEndDocument: it would add a line break after the root.
    writer.writeEndElement();
}

ProjectFileReader::ProjectFileReader(QIODevice* device) : reader(device) {}

ProjectDocument ProjectFileReader::read()
{
    ProjectDocument document;
    // Must run before readProjectImages(), which continues from the folder element and needs the
    // version for the migration.
    const bool headerRead = readProjectHeader();
    document.folder = folder;
    document.images = readProjectImages();
    // A read error is reported ahead of the missing folder, since it may be the reason the folder
    // was not reached. Records completed before the error stay in the result.
    if (reader.hasError())
        trouble = reader.errorString();
    else if (!headerRead)
        trouble = "no folder element";
    return document;
}

// Moves at least one token unless stopped, so loops built on it make progress. On an end tag it
// returns false but stays there, and reader.name() then names the element being closed.
bool ProjectFileReader::nextStartElement()
{
    // As QXmlStreamReader::readNextStartElement, but it never reads past the
    // document's end, where the reader would report a cut document.
    while (!stopped()) {
        advance();
        if (reader.isEndElement()) return false;
        if (reader.isStartElement()) return true;
    }
    return false;
}

void ProjectFileReader::advance()
{
    if (!stopped()) reader.readNext();
}

// Expects the reader on a start tag. For <a>x</a> it moves to the text and then to the end tag;
// for an empty element the first move already reaches the end tag, so both cases finish in the
// same place.
QString ProjectFileReader::readElementText()
{
    advance();
    if (!reader.isCharacters()) return {};
    QString text = reader.text().toString();
    advance();
    return text;
}

// A missing or differently named element gives empty text, which the callers' number conversions
// turn into 0. The reader then stays on the tag it met.
QString ProjectFileReader::readNamedElementText(const QString& name)
{
    if (nextStartElement() && reader.name() == name) return readElementText();
    return {};
}

bool ProjectFileReader::readProjectHeader()
{
    while (!stopped()) {
        // End tags, such as that of the version element, are stepped over; the root's start tag
        // matches neither name and is passed in the same way.
        if (!nextStartElement()) continue;
        if (reader.name() == keyVersion) {
            version = readElementText();
        } else if (reader.name() == keyFolder) {
            folder = readElementText();
            return true;
        }
    }
    return false;
}

QList<ImageInfoFromProject> ProjectFileReader::readProjectImages()
{
    QList<ImageInfoFromProject> images;
    while (!stopped()) {
        // After a complete record the reader is on its end tag, so the next move finds the
        // following image or the root's end tag. After a cut record the reader is stopped and the
        // loop ends.
        if (!nextStartElement() || reader.name() != keyImage) continue;
        ImageInfoFromProject record;
        if (readProjectImage(record)) images.append(record);
    }
    return images;
}

bool ProjectFileReader::readProjectImage(ImageInfoFromProject& record)
{
    // Read before the first move, because the attributes belong to the start tag on which the
    // reader stands now.
    record.hash = reader.attributes().value(keyHash).toString();
    // The name of the current token decides, start or end tag alike: an
    // element left half-read by a shorter sibling is still met this way.
    do {
        if (stopped()) return false;
        nextStartElement();
        const QStringRef name = reader.name();
        if (name == keySize) {
            const int width = readNamedElementText(keyWidth).toInt();
            const int height = readNamedElementText(keyHeight).toInt();
            record.size = QSize(width, height);
            // Steps from the end tag of the height to that of the size element. Without it the
            // next pass would stop on that end tag, match keySize again and overwrite the size
            // with 0 x 0.
            advance();
        } else if (name == keyHighQualityPreview) {
            record.highQualityImage = readElementText().toInt() == 1;
        } else if (name == keyImagePaths) {
            record.inputPath = readNamedElementText(keyInput);
            record.outputPath = readNamedElementText(keyOutput);
            // Moves to the group's end tag for the same reason as after the size; otherwise both
            // paths would be read again as empty.
            advance();
        } else if (name == keyUiParameters) {
            record.parameters = readProjectParameters();
        } else if (name == keyState) {
            record.state = readElementText().toInt();
        } else if (name == keyMetaData) {
            record.description = readElementText();
        }
    } while (reader.name() != keyImage);
    return !reader.hasError();
}

UIParameters ProjectFileReader::readProjectParameters()
{
    UIParameters parameters;
    parameters.psfSize = readNamedElementText(keyPsfSize).toInt();
    parameters.algorithm = static_cast<ProcessingMode>(readNamedElementText(keyAlgorithm).toInt());
    parameters.deconvolutionType =
        static_cast<DeconvolutionMethod::DeconvolutionMethod>(readNamedElementText(keyDeconvolutionType).toInt());
    parameters.sharpness = readNamedElementText(keySharpness).toDouble();
    if (nextStartElement() && reader.name() == keyDenoising) {
        parameters.denoising = readNamedElementText(keyIsChecked).toInt() != 0;
        parameters.denoisingIntensity = readNamedElementText(keyIntensity).toInt();
        // From the end tag of the intensity to that of the denoising element; the step after this
        // block then reaches the end of the whole parameter group.
        advance();
    }
    advance();
    // Runs once the group is complete, because the meaning of the level depends on the algorithm,
    // which is stored after it.
    migrateProjectParameters(parameters, version);
    return parameters;
}

void ProjectFileReader::migrateProjectParameters(UIParameters& parameters, const QString& version)
{
    const bool lens = parameters.algorithm == LensCorrection;
    // The level numbers change for lens correction only, the sharpness for every algorithm.
    if (version == "0") {
        if (lens) {
            // Each old level is mapped once: 0 becomes 2 and is not then taken for the old 2,
            // which becomes 4. Old levels 1 and 2 both end as 4 and differ in the aberration flag.
            switch (parameters.psfSize) {
            case -1: parameters.psfSize = 0; break;
            case 0: parameters.psfSize = 2; break;
            case 1:
                parameters.psfSize = 4;
                parameters.chromaticAberrations = true;
                break;
            case 2:
                parameters.psfSize = 4;
                parameters.chromaticAberrations = false;
                break;
            default: break;
            }
        }
        // Older sharpness sat 0.5 higher and off the slider's grid.
        parameters.sharpness = sliderValueToSharpness(sharpnessToSliderValue(parameters.sharpness - 0.5));
    } else if (version == "A" && lens) {
        // The reverse of storedPsfSize(): 5 becomes level 4 with the flag off, and 4 keeps its
        // number with the flag on. Other levels keep the flag they came with.
        if (parameters.psfSize == 4) {
            parameters.chromaticAberrations = true;
        } else if (parameters.psfSize == 5) {
            parameters.psfSize = 4;
            parameters.chromaticAberrations = false;
        }
    }
}
