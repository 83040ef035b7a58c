#pragma once

#include <QFont>

namespace orvanel::runtime::qt {

// The menu bar's font: the desktop's own where it gives a proportional face, and otherwise a
// proportional sans-serif family of the same size and weight. Without a desktop Qt asks for
// "Sans Serif", which fontconfig may match with a monospace face.
QFont MenuBarFont(const QFont& desktopFont);

}  // namespace orvanel::runtime::qt
