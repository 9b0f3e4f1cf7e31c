#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Tunora need; does nothing
# when all are present. Runs as root or through sudo.
set -euo pipefail

packages=(
    # build; the compiler cache and the faster linker are taken when present (CMakeLists.txt)
    build-essential cmake ninja-build pkg-config git ccache mold
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qcoro-qt6-dev
    libgl-dev
    # OpenSSL's headers: the transport keeps its clean-up at exit from racing Qt's network threads
    libssl-dev
    # locale-aware text comparison and search
    libicu-dev
    # views at run time
    qt6-qpa-plugins qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
    qml6-module-qtquick-window qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts fonts-inter
    # the sanitized test build (tools/test.sh) is compiled with Clang
    clang-14 libclang-rt-14-dev
    # the compiler-choice test checks that a build folder refuses GCC 12
    g++-12
    # tests and benchmarks
    openssl ca-certificates libbenchmark-dev
    # audio player
    libmpv-dev mpv
    # music videos: YouTube's embedded player in a web view (nothing links it), and the web
    # player's tests trusting the devserver's authority through a private NSS database
    qml6-module-qtwebengine libnss3-tools
    # audio player tests: short sine files made at test time
    sox libsox-fmt-mp3
    # MPRIS tests run on a private session bus (dbus-run-session)
    dbus-daemon
    # the sign-in sheet's test reads what a screen reader hears on the accessibility bus
    at-spi2-core
    # shell: symbol font, SVG pictures, outlined symbols, desktop entry check, window tests on X11
    fonts-material-design-icons-iconfont qt6-svg-dev qml6-module-qtquick-shapes desktop-file-utils xvfb xauth
    # the window manager's tests under a real window manager
    openbox
    # the local backend (tools/devserver) and its generated demo catalogue
    qt6-httpserver-dev libqt6sql6-sqlite espeak-ng sox lame
    # the demo catalogue speaks its lyrics through espeak-ng's library, in its own process
    libespeak-ng-dev
    # sign-in: the client token in the desktop's secret service; tests run their own keyring
    qtkeychain-qt6-dev gnome-keyring libsecret-tools
    # news: the emoji of comment reactions
    fonts-noto-color-emoji
    # the download benchmark compares the app with curl on the same files
    curl
    # the platform client's realtime socket, and the local backend's end of it
    qt6-websockets-dev
    # the article markdown benchmark compares the parser with md4c
    libmd4c-dev libmd4c-html0-dev
    # start-up measurements: the toolkit's own viewer showing an empty window, as the floor
    qml-qt6
    # outside links (tickets, maps, public pages) and the sign-in's desktop entry go through
    # xdg-open and xdg-mime
    xdg-utils
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
