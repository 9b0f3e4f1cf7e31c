import QtQuick
import Tunora.Pages

MacPlaylistsView {}
