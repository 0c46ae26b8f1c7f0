#pragma once
// The in-memory PSF kernel cache of one run: the kernels estimated for an
// image (by its hash in the image list), blur-size level and aberration
// setting, kept so that correcting that image again skips the estimation.
// Entries are only added or replaced; the cache lives as long as its owner.
//
// Used on the processing thread only; no lock.

#include <QMap>
#include <QString>
#include <cstdint>

#include "core/UIParameters.h"
#include "interface/ImageGrid.h"

struct PsfKernelKey {
    QString imageHash;
    std::uint32_t psfSize = 0;
    int chromaticAberrations = 0;

    PsfKernelKey(const QString& imageHash, const UIParameters& parameters);
    bool operator<(const PsfKernelKey& other) const;
};

class IPsfKernelHelper {
public:
    virtual ~IPsfKernelHelper() = default;
    // Throws UIStatus when the mode is neither lens (0) nor motion (1), or a
    // motion list holds no grid; nothing is stored then.
    virtual void storeKernels(const KernelList<float>& kernels, const QString& imageHash,
                              const UIParameters& parameters) = 0;
    // Throws UIStatus when nothing is stored under the key.
    virtual KernelList<float> kernels(const QString& imageHash, const UIParameters& parameters) const = 0;
    virtual bool hasKernels(const QString& imageHash, const UIParameters& parameters) const = 0;
};

class PsfKernelHelper final : public IPsfKernelHelper {
public:
    PsfKernelHelper() = default;
    PsfKernelHelper(const PsfKernelHelper&) = delete;
    PsfKernelHelper& operator=(const PsfKernelHelper&) = delete;

    // Motion correction keeps the first grid, lens correction the whole list;
    // the grids share their samples with the caller's.
    void storeKernels(const KernelList<float>& kernels, const QString& imageHash,
                      const UIParameters& parameters) override;
    // Motion correction answers a list of its one grid.
    KernelList<float> kernels(const QString& imageHash, const UIParameters& parameters) const override;
    bool hasKernels(const QString& imageHash, const UIParameters& parameters) const override;

private:
    QMap<PsfKernelKey, ImageGrid<float>> motionKernels;
    QMap<PsfKernelKey, KernelList<float>> lensKernels;
};
