// The settings the program reads back: the input is the store's file as it
// lies on disk; every value read goes where the program uses it.
#include <QDir>
#include <QSettings>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "backend/CorrectionStatistics.h"
#include "backend/PsfFileStore.h"
#include "backend/PsfKernelHelper.h"
#include "core/SettingsManager.h"
#include "pipeline/ProjectFile.h"

namespace {

int inputCount = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh folder per input: Qt keeps a parsed file cached by its path.
    const QString folder = fuzz::scratch() + "/settings-" + QString::number(inputCount++);
    QDir().mkpath(folder + "/Deblur");
    fuzz::writeFile(folder + "/Deblur/Velkaro+.conf", reinterpret_cast<const char*>(data), size);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    {
        SettingsManager settings;
        settings.loadGlobalSettings();
        UIParameters parameters = settings.loadProcessingSettings();
        settings.windowGeometry();

        MetaInformation meta;
        meta.fileDigest = QByteArray(16, 'k');
        meta.filePath = "photo.jpg";
        PsfFileStore::kernelFileName(meta, parameters, "A");
        PsfFileStore::kernelFileName(meta, parameters, "0");
        storedPsfSize(parameters);
        CorrectionStatistics::statisticsFilePath(folder, "00ff", parameters);
        CorrectionStatistics::writeLines(folder + "/statistics.sts", parameters, 7);
        PsfKernelHelper helper;
        helper.hasKernels("h", parameters);
        ProjectFileReader::migrateProjectParameters(parameters, "0");
        ProjectFileReader::migrateProjectParameters(parameters, "");
        ProjectFileReader::migrateProjectParameters(parameters, "A");
    }
    setDefaultParameters(UIParameters());
    QDir(folder).removeRecursively();
    return 0;
}
