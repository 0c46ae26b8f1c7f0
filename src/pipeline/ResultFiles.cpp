#include "pipeline/ResultFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "core/UIStatus.h"

QString privateTemporaryFolder()
{
    // QTemporaryDir makes the folder with mkdtemp: a fresh name, mode 0700.
    static const QTemporaryDir folder(QDir::tempPath() + "/velkaro-XXXXXX");
    if (!folder.isValid())
        throw UIStatus(QCoreApplication::translate("ResultFiles", "Error"),
                       QCoreApplication::translate("ResultFiles", "Could not create '%1' folder.")
                           .arg(QDir::toNativeSeparators(QDir::tempPath())));
    return folder.path();
}

bool replaceWithCopy(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    // Writes into a temporary file beside target and renames it on commit;
    // never writes target in place.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return false;
    constexpr qint64 chunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(chunk);
        if (in.error() != QFileDevice::NoError || out.write(bytes) != bytes.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}
