#pragma once
// The programs' error record. It derives from Status, so every handler that
// catches Status also receives it; the texts are stored as UTF-8.

#include <QString>

#include "interface/Status.h"

struct UIStatus : Status {
    UIStatus() = default;
    UIStatus(const QString& title, const QString& message, int code = 0)
        : Status(title.toStdString(), message.toStdString(), code)
    {
    }
};
