/*
 * Keeps estimated kernels in two ordered maps, one for lens and one for motion correction, under
 * keys built from image hash, blur size and aberration setting. Storing picks the map by mode and
 * refuses unknown modes, while both lookups send every mode but lens to the motion map. A read
 * that misses throws, so ask hasKernels() first or be ready to catch the UIStatus.
 */
#include "backend/PsfKernelHelper.h"

#include <QCoreApplication>
#include <tuple>

#include "core/UIStatus.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PsfKernelHelper", text);
}

UIStatus refusal()
{
    return UIStatus(tr("Error"), tr("Only 1-channel and 3-channel kernels are supported"), 0);
}

// Reading: lens correction has its own map, every other mode reads the
// motion map.
bool readsLensMap(const UIParameters& parameters)
{
    return parameters.algorithm == LensCorrection;
}

template <typename Map>
bool contains(const Map& map, const PsfKernelKey& key)
{
    // lowerBound gives the first entry not less than key, so it matches exactly when key is not
    // less than it either.
    auto entry = map.lowerBound(key);
    return entry != map.end() && !(key < entry.key());
}

}  // namespace

// The correction mode is not part of the key, so a lens and a motion entry can have equal keys;
// the separate maps keep them apart.
PsfKernelKey::PsfKernelKey(const QString& imageHash, const UIParameters& parameters)
    : imageHash(imageHash),
      psfSize(static_cast<std::uint32_t>(parameters.psfSize)),
      chromaticAberrations(parameters.chromaticAberrations ? 1 : 0)
{
}

// Compares hash first, then size, then aberrations: for one hash, size 2 with aberrations sorts
// before size 3 without. A new key field must be added here too, or entries differing only in it
// would replace each other.
bool PsfKernelKey::operator<(const PsfKernelKey& other) const
{
    return std::tie(imageHash, psfSize, chromaticAberrations) <
           std::tie(other.imageHash, other.psfSize, other.chromaticAberrations);
}

void PsfKernelHelper::storeKernels(const KernelList<float>& kernels, const QString& imageHash,
                                   const UIParameters& parameters)
{
    const PsfKernelKey key(imageHash, parameters);
    switch (static_cast<unsigned>(parameters.algorithm)) {
    case LensCorrection: lensKernels.insert(key, kernels); return;
    case MotionCorrection:
        // A motion list without a grid has no kernels to keep.
        if (kernels.empty()) throw refusal();
        motionKernels.insert(key, kernels.front());
        return;
    default: throw refusal();
    }
}

KernelList<float> PsfKernelHelper::kernels(const QString& imageHash, const UIParameters& parameters) const
{
    const PsfKernelKey key(imageHash, parameters);
    if (readsLensMap(parameters)) {
        // Checked first because value() answers a miss with an empty list, which would look like a
        // stored one.
        if (contains(lensKernels, key)) return lensKernels.value(key);
    } else {
        if (contains(motionKernels, key)) return KernelList<float>{motionKernels.value(key)};
    }
    throw UIStatus(tr("Error"), tr("Can't find Kernel for Blur Size %1").arg(parameters.psfSize), 0);
}

bool PsfKernelHelper::hasKernels(const QString& imageHash, const UIParameters& parameters) const
{
    const PsfKernelKey key(imageHash, parameters);
    return readsLensMap(parameters) ? contains(lensKernels, key) : contains(motionKernels, key);
}
