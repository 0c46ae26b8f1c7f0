/*
 * Overwrites the shared picture with each unit and reports no failure.
 */
#include "pipeline/MemorySaver.h"

bool MemorySaver::save(const ProcessingImage& unit, const QString&)
{
    image->setImage(unit);
    return false;
}
