#pragma once

#include <QDir>
#include <QStringList>

namespace tunora {

// Registers the bundle's own TrueType files for this process: the brand faces by their fixed
// names first, then every .ttf at the resources' root and in "Fonts", except dingbats faces.
// Files that are missing or fail to load are skipped in silence. Returns the files handed to the
// font database, in order, repeats included. The symbols' font (SymbolMap) is registered too, not listed.
QStringList registerBundledFonts(const QDir &resources);

// Names the desktop's interface font by the family it resolves to, where the desktop names a generic
// family ("Sans Serif"): text then draws the same, but each size and weight loads one font
// instead of the generic one and its first fallback, a large part of the first frame's work.
void resolveInterfaceFontFamily();

// The folder the bundle keeps its resources in: "Resources" beside the executable.
QDir bundleResourcesFolder();

} // namespace tunora
