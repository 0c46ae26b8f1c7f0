#pragma once

#include <QString>

#include "core/UIStatus.h"

// An "Error" record with the given message and code 0, as the savers throw it.
UIStatus makeErrorStatus(const QString& message);
