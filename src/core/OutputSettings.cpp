/*
 * Maps each image hash to a pair of paths and keeps one destination folder beside them. Setters
 * create a missing entry, getters do not.
 */
#include "core/OutputSettings.h"

OutputSettings::OutputSettings(QObject* parent) : QObject(parent) {}

OutputSettings::OutputSettings(const OutputSettings& other)
    : QObject(nullptr),
      outputsByHash(other.outputsByHash),
      folder(other.folder)
{
}

// The QObject base is not assigned, so the target keeps its own parent and connections.
OutputSettings& OutputSettings::operator=(const OutputSettings& other)
{
    outputsByHash = other.outputsByHash;
    folder = other.folder;
    return *this;
}

void OutputSettings::setOutputPath(const QString& hash, const QString& path)
{
    outputsByHash[hash].outputPath = path;
}

void OutputSettings::setTemporaryPath(const QString& hash, const QString& path)
{
    outputsByHash[hash].temporaryPath = path;
}

QString OutputSettings::outputPath(const QString& hash) const
{
    // value() returns a default Output for an unknown hash without inserting it.
    return outputsByHash.value(hash).outputPath;
}

QString OutputSettings::temporaryPath(const QString& hash) const
{
    return outputsByHash.value(hash).temporaryPath;
}

void OutputSettings::setDestinationFolder(const QString& folder)
{
    this->folder = folder;
}
