#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tunora {

// Whether the views should draw with Qt Quick's own software renderer instead of OpenGL. Without
// a graphics device, OpenGL is a CPU rasteriser (Mesa's llvmpipe): it maps a ~100 MB compiler,
// compiles every shader before the first frame and draws no faster than the software renderer.
// A renderer the user chose (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone; LIBGL_ALWAYS_SOFTWARE
// asks for a CPU rasteriser outright. `devices` is the device folder ("/dev").
bool prefersSoftwareRenderer(const QProcessEnvironment &environment, const QString &devices = QStringLiteral("/dev"));

} // namespace tunora
