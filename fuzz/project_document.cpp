// The project document reader, and the projects listing's name rules over the
// names a document can carry (its first line, its folder, its records' texts).
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/Paths.h"
#include "pipeline/ProjectFile.h"
#include "pipeline/ProjectsModel.h"

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

void tryName(ProjectsModel& model, const QString& name)
{
    if (!model.validateNewProjectName(name)) return;
    // An accepted name is one document directly in the projects folder.
    const QFileInfo document(projectFilePath(name));
    check(QDir(document.absolutePath()) == QDir(projectsFolder()));
    check(!model.containsProject(name));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ProjectFileReader reader(&buffer);
    const ProjectDocument document = reader.read();
    reader.problem();

    ProjectsModel model;
    model.insertCreateProjectRow();
    model.appendProject(QStringLiteral("Holiday"));
    tryName(model, QString::fromUtf8(bytes.left(bytes.indexOf('\n') < 0 ? 256 : bytes.indexOf('\n')).left(256)));
    tryName(model, document.folder.left(256));
    for (const auto& image : document.images.mid(0, 4)) {
        tryName(model, image.description.left(256));
        tryName(model, image.hash.left(256));
    }
    return 0;
}
