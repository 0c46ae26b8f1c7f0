/*
 * Turns one correction's parameters and duration into a small text file that is kept only long
 * enough to be uploaded. The path and the text come from separate static functions that share no
 * state; write ties them together once the sharing choice and the uploader have both allowed it.
 */
#include "backend/CorrectionStatistics.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "backend/CloudUploader.h"
#include "core/UIParameters.h"

CorrectionStatistics::CorrectionStatistics(bool sharingEnabled) : sharingEnabled(sharingEnabled) {}

QString CorrectionStatistics::statisticsFilePath(const QString& basePath, const QString& imageKeyHex,
                                                 const UIParameters& parameters)
{
    // Level 2 here for what the kernel file names level 5.
    const int level = parameters.isLensSize4WithoutAberrations() ? 2 : parameters.psfSize;
    const QString mode = parameters.algorithm == 1 ? QStringLiteral("Motion") : QStringLiteral("Lens");
    // With base path /tmp, key ab12, algorithm 1 and level 3 this gives /tmp/ab12.3.Motion.sts.
    return QStringLiteral("%1%2%3.%4.%5.sts")
        .arg(basePath, QString(QDir::separator()), imageKeyHex, QString::number(level), mode);
}

void CorrectionStatistics::writeLines(const QString& path, const UIParameters& parameters, int seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QTextStream out(&file);
    // Labels are padded to 31 characters so that the colons line up; a new label needs the same
    // width.
    const auto line = [&](const char* label, const QString& value) { out << label << ": " << value << '\n'; };
    line("Correction mode (Lens+/Motion+)",
         parameters.algorithm != 0 ? QStringLiteral("MOTION+") : QStringLiteral("LENS+"));
    // The stored type counts from 0, so type 0 is written as 1 and type 2 as 3.
    line("Speed vs Quality (1-3)         ", QString::number(parameters.deconvolutionType + 1));
    line("Blur size                      ", QString::number(parameters.psfSize));
    if (parameters.algorithm == 0 && parameters.psfSize == 1)
        line("Chromatic aberrations on/off   ",
             parameters.chromaticAberrations ? QStringLiteral("on") : QStringLiteral("off"));
    out << "Sharpness parameter            "
        << ": " << parameters.sharpness << '\n';
    line("Denoise on/off                 ", parameters.denoising ? QStringLiteral("on") : QStringLiteral("off"));
    line("Deconvolution time (in seconds)", QString::number(seconds));
    out.flush();
}

void CorrectionStatistics::write(const QString& basePath, const QString& lensDirectory, const QString& imageKeyHex,
                                 const UIParameters& parameters, int seconds)
{
    if (!sharingEnabled) return;
    CloudUploader uploader(3);
    if (!uploader.isReady()) return;
    const QString path = statisticsFilePath(basePath, imageKeyHex, parameters);
    writeLines(path, parameters, seconds);
    // The uploader is given the path, not the text, so the file has to exist until this call.
    uploader.upload(path, lensDirectory);
    QFile::remove(path);
}
