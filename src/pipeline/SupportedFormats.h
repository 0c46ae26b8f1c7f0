#pragma once
// The image file suffixes the programs accept, as two ordered lists of
// upper-case suffixes without the dot, and the file-dialog filters made from
// them. A plain value: each user holds its own; any thread.

#include <QString>
#include <QStringList>

class SupportedFormats {
public:
    SupportedFormats();

    // Letter case is ignored in these three.
    bool isSupported(const QString& suffix) const;
    bool isRaw(const QString& suffix) const;
    // "TIFF" for a RAW suffix (RAW inputs are written as TIFF), else the suffix unchanged.
    QString outputFormat(const QString& suffix) const;

    QString commonFilter() const;
    QString rawFilter() const;
    QString allFormatsFilter() const;
    // All formats first, so the open dialog offers them first.
    QString fileDialogFilter() const;

    const QStringList& commonFormats() const { return common; }
    const QStringList& rawFormats() const { return raw; }

private:
    QStringList common;
    QStringList raw;
};
