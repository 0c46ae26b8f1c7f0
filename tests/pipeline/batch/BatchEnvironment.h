#pragma once
// The batch tests share one offscreen QApplication in a fresh temporary home;
// painted cells are written as PNGs beside the test program.

#include <QImage>
#include <QString>
#include <QStringList>

namespace batchtest {

// Saves the picture as <program folder>/painted/<name>.png for a look.
void savePicture(const QImage& picture, const QString& name);
// The Qt warnings of category "qt.modeltest" since the last call.
QStringList takeModelTesterFailures();

}  // namespace batchtest
