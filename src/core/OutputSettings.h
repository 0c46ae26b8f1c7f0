#pragma once
// Result and temporary result paths by image hash, and the current project's
// destination folder. GUI thread only; the project saver gets a copy
// (registered as "OutputSettings"). Entries are never removed.

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

class OutputSettings : public QObject {
    Q_OBJECT
public:
    explicit OutputSettings(QObject* parent = nullptr);
    // Copies have no parent.
    OutputSettings(const OutputSettings& other);
    OutputSettings& operator=(const OutputSettings& other);

    QString destinationFolder() const { return folder; }
    // Each creates the hash's entry (both paths empty) when missing.
    void setOutputPath(const QString& hash, const QString& path);
    void setTemporaryPath(const QString& hash, const QString& path);
    // Empty for an unknown hash.
    QString outputPath(const QString& hash) const;
    QString temporaryPath(const QString& hash) const;

public slots:
    void setDestinationFolder(const QString& folder);

private:
    struct Output {
        QString outputPath;
        QString temporaryPath;
    };
    QMap<QString, Output> outputsByHash;
    QString folder;
};

Q_DECLARE_METATYPE(OutputSettings)
