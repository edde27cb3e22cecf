#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Cheap when everything is already there: dpkg is asked first, apt only when
# something is missing.
set -euo pipefail

packages=(
    # build
    cmake ninja-build pkg-config g++ clang
    libgtk-4-dev libwebkitgtk-6.0-dev libepoxy-dev libbrotli-dev nlohmann-json3-dev libpng-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libnss3-dev
    # playing what a media server serves: its containers, H.264/AAC (libav), HLS
    # and fMP4 parsing (bad), and sound through the desktop's sound server
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-libav gstreamer1.0-pulseaudio
    # the engine's OpenGL video sink, its zero-copy path on a machine with a GPU
    gstreamer1.0-gl
    # the Debian package (dpkg-shlibdeps) and the checks of what it installs
    dpkg-dev binutils desktop-file-utils appstream
    # tests and benchmarks
    libgtest-dev libbenchmark-dev libx11-dev libxtst-dev
    libclang-rt-14-dev
    # the format and static checks (clang-tidy newer than 14, which cannot parse
    # all of this code)
    clang-format clang-tidy-16
    # a virtual display and the software OpenGL driver WebKit draws with
    xvfb xauth libgl1-mesa-dri x11-utils xdotool
    # a window manager, for the tests of what the window does under one
    openbox
    # a headless Wayland compositor, for the test that runs without X
    weston
    # HTTPS test server for the engine tests, and the tools that fill a
    # certificate store as the desktop's browsers keep it
    openssl libnss3-tools
    # the playback tests' private desktop session: a session bus and a sound
    # server whose speakers can be recorded
    dbus-daemon pulseaudio pulseaudio-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
