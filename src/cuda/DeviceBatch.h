#pragma once
// Making device batches and addressing them from their start image.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "interface/BatchImage.h"
#include "interface/GpuCalls.h"
#include "interface/RawImage.h"

// count images of width x height on a new, uncleared device block.
template <typename E>
BatchImage<E> makeDeviceBatch(std::uint64_t count, std::uint64_t width, std::uint64_t height)
{
    BatchImage<E> batch;
    batch.count = count;
    batch.width = width;
    batch.height = height;
    batch.elementCount = width * height * count;
    batch.imageBytes = width * height * sizeof(E);
    batch.data = std::shared_ptr<E>(static_cast<E*>(gpuMalloc(batch.imageBytes * count)), gpuDataDeleter<E>());
    return batch;
}

// The device address of the batch's start image.
template <typename E>
E* batchStart(const BatchImage<E>& batch)
{
    return batch.data.get() + batch.start * batch.width * batch.height;
}
