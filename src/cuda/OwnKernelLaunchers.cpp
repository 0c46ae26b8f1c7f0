/*
 * Keeps one mutable launch table per element type and one for images, created on first use and
 * shared by reference.
 */
#include "cuda/OwnKernelLaunchers.h"

template <typename T>
OwnKernelLaunchers<T>& ownKernelLaunchers()
{
    static OwnKernelLaunchers<T> launchers;
    return launchers;
}

OwnImageKernelLaunchers& ownImageKernelLaunchers()
{
    static OwnImageKernelLaunchers launchers;
    return launchers;
}

template OwnKernelLaunchers<float>& ownKernelLaunchers<float>();
template OwnKernelLaunchers<double>& ownKernelLaunchers<double>();
