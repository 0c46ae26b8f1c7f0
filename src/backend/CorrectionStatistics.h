#pragma once
// The figures of one correction, shared with Opticount when the user takes
// part: written to a ".sts" file, uploaded, deleted. Processing thread only.

#include <QString>

#include "core/UIParameters.h"

class CorrectionStatistics {
public:
    explicit CorrectionStatistics(bool sharingEnabled);

    // Writes, uploads and deletes the statistics file; does nothing unless
    // sharing is on and an upload may go out.
    void write(const QString& basePath, const QString& lensDirectory, const QString& imageKeyHex,
               const UIParameters& parameters, int seconds);

    static QString statisticsFilePath(const QString& basePath, const QString& imageKeyHex,
                                      const UIParameters& parameters);
    static void writeLines(const QString& path, const UIParameters& parameters, int seconds);

private:
    bool sharingEnabled;
};
