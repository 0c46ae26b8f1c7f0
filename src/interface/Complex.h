#pragma once
// The interface's complex sample is the platform's.

#include "platform/Complex.h"
