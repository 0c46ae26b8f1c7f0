#pragma once
// The PSF kernel files in the user's Profiles folder: one sealed binary file
// per image content, correction mode and blur-size level, with a metadata
// text file beside it, shared with Opticount when the user takes part.
//
// Used on the processing thread only, one store per processing call; kernel
// files are not locked.

#include <QByteArray>
#include <QString>
#include <memory>

#include "core/MetaInformation.h"
#include "core/UIParameters.h"
#include "interface/ImageGrid.h"

class CloudUploader;

class PsfFileStore {
public:
    // A project name that is not one plain folder name (a separator, "." or
    // "..", a control character) is refused with a log line: that store
    // finds nothing and writes nothing.
    explicit PsfFileStore(const QString& projectName = QString());
    ~PsfFileStore();
    PsfFileStore(const PsfFileStore&) = delete;
    PsfFileStore& operator=(const PsfFileStore&) = delete;

    // A kernel file for this content, mode and level exists and holds this image's key.
    bool hasMatchingFile(const MetaInformation& meta, const UIParameters& parameters);
    // The file's kernels; empty when there is no sound file (a corrupt one is deleted).
    KernelList<float> readKernels(const MetaInformation& meta, const UIParameters& parameters);
    // Writes and seals the kernel file, its metadata text, and uploads both when
    // sharing is on. A list that does not hold one grid (motion) or three (lens)
    // of equal kernels is not written.
    void writeKernels(const KernelList<float>& kernels, const MetaInformation& meta, const UIParameters& parameters);

    // naming "A" (current) or "0" (older); any other text gives "".
    static QString kernelFileName(const MetaInformation& meta, const UIParameters& parameters, const QString& naming);
    // "" when the project name was refused.
    QString kernelFilePath(const MetaInformation& meta, const UIParameters& parameters, bool search) const;
    // A decrypted copy of the stored file, "" (no file) when there is none.
    static QString decryptedCopy(const QString& path);
    // The stored image key; "isCorrupt" set when its length is out of bounds.
    static QByteArray readStoredKey(const QString& copyPath, bool* isCorrupt = nullptr);
    void writeMetadataText(const MetaInformation& meta, const UIParameters& parameters);

    // Accepted key length read from a file; the image key is 16 bytes.
    static constexpr qint32 kMaxKeyLength = 64;

private:
    QString profilesPath;
    QString projectName;
    bool refused = false;
    std::shared_ptr<CloudUploader> uploader;
    int minKernelSide = 0;
    int maxKernelSide = 451;
    int minGridCount = 0;
    int maxGridCount = 15;
};
