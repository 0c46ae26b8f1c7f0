#pragma once
// Batches the GPU engines make and address: one uncleared device block for
// count images of one size, and the address of a batch's first addressed image.

#include <cstdint>
#include <memory>

#include "interface/BatchImage.h"
#include "interface/GeneralSize.h"
#include "interface/GpuCalls.h"
#include "interface/RawImage.h"

// Throws the "CUDA error" Status of gpuMalloc when the device has no room.
template <typename E>
BatchImage<E> makeBatch(std::uint64_t count, const GeneralSize<std::size_t>& size)
{
    BatchImage<E> batch;
    batch.count = count;
    batch.width = size.width;
    batch.height = size.height;
    batch.start = 0;
    batch.elementCount = size.width * size.height * count;
    batch.imageBytes = size.width * size.height * sizeof(E);
    batch.data = std::shared_ptr<E>(static_cast<E*>(gpuMalloc(batch.imageBytes * count)), gpuDataDeleter<E>());
    return batch;
}

// The device address of the batch's image `start`.
template <typename E>
E* batchStart(const BatchImage<E>& batch)
{
    return batch.data.get() + batch.start * batch.width * batch.height;
}
