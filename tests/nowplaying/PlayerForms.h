#pragma once

#include <QString>

namespace tunora::test {

// The presentation's player forms over the test's player, each with a presentation model of its
// own.
inline const QString fullScreenForm = QStringLiteral(
    "MacPlayerFullScreenLayout { id: form; presentation: MacPlayerPresentationViewModel { player: form.player } }");
inline const QString miniCardForm = QStringLiteral(
    "MacMiniCardPlayer { id: form; presentation: MacPlayerPresentationViewModel { player: form.player } }");
inline const QString compactBarForm = QStringLiteral(
    "MacCompactBar { id: form; presentation: MacPlayerPresentationViewModel { player: form.player } }");

} // namespace tunora::test
