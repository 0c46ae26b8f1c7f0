/*
 * Answers suffix questions from two lists and builds dialog filters from the same lists, so a
 * suffix added to one of them is both accepted and offered.
 */
#include "pipeline/SupportedFormats.h"

namespace {

// Gives text such as "Common images (*.BMP *.JPEG )"; the space after each pattern separates it
// from the next.
QString filter(const QString& title, const QStringList& suffixes)
{
    QString text = title + " (";
    for (const QString& suffix : suffixes) text += "*." + suffix + " ";
    return text + ")";
}

}  // namespace

SupportedFormats::SupportedFormats()
    : common{"BMP", "JPEG", "JPG", "JPE", "PNG", "TIFF", "TIF"},
      raw{"3FR", "ARW", "CR2", "CRW", "DCR", "DNG", "ERF", "IIQ", "K25", "KDC", "MDC", "MEF",
          "MRW", "NEF", "NRW", "ORF", "PEF", "RAF", "RAW", "RW2", "SR2", "SRF", "X3F"}
{
}

bool SupportedFormats::isSupported(const QString& suffix) const
{
    return common.contains(suffix, Qt::CaseInsensitive) || isRaw(suffix);
}

bool SupportedFormats::isRaw(const QString& suffix) const
{
    return raw.contains(suffix, Qt::CaseInsensitive);
}

// "nef" gives "TIFF", while "jpg" stays "jpg" in its own letter case.
QString SupportedFormats::outputFormat(const QString& suffix) const
{
    return isRaw(suffix) ? QString("TIFF") : suffix;
}

QString SupportedFormats::commonFilter() const
{
    return filter("Common images", common);
}

QString SupportedFormats::rawFilter() const
{
    return filter("RAW images", raw);
}

QString SupportedFormats::allFormatsFilter() const
{
    return filter("All supported image formats", common + raw);
}

QString SupportedFormats::fileDialogFilter() const
{
    // Qt's file dialogs expect ";;" between filters.
    return allFormatsFilter() + ";;" + commonFilter() + ";;" + rawFilter();
}
