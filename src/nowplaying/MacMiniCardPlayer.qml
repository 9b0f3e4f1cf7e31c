import QtQuick
import Tunora.Playback
import Tunora.NowPlaying

Item {
    required property PlayerController player
    required property MacPlayerPresentationViewModel presentation
}
