#pragma once
// Edge tapering is used by the estimation and by the overlap-add operator's
// fast deconvolution below it, so it lives with the operator.

#include "calculation/olamat/EdgeTaper.h"
