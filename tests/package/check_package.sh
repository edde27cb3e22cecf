#!/usr/bin/env bash
# Builds the release tree and its Debian package, checks what an installation
# puts on disk, installs the package on this machine and starts the installed
# program on a virtual display.
#
#   tests/package/check_package.sh <external_tests binary> <user_path_tests binary>
set -euo pipefail
cd "$(dirname "$0")/../.."

external_tests=$(realpath "$1")
user_path_tests=$(realpath "$2")
build=build/package
app_id=com.quillora.client
version=0.1.2
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if [[ ! -f $build/build.ninja ]]; then
    cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build $build -j2

# --- an installation into a temporary root ------------------------------------
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install $build --prefix /usr >/dev/null
share=$stage/usr/share

[[ -x $stage/usr/bin/quillora ]] || fail "no executable at /usr/bin/quillora"
# The extension the program's web processes load, where the program looks for it.
[[ -f $stage/usr/lib/quillora/web-process/libquillora-web-process.so ]] ||
    fail "no web process extension at /usr/lib/quillora/web-process"
desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $app_id.desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"

entry_value() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
[[ $(entry_value Exec) == quillora ]] || fail "Exec is '$(entry_value Exec)', not quillora"
[[ $(entry_value Icon) == "$app_id" ]] || fail "Icon is '$(entry_value Icon)', not $app_id"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $app_id.desktop"

# Width and height sit at bytes 16 to 23 of a PNG, big-endian.
png_size() {
    local b
    read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
    echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}
for size in 16 22 24 32 48 64 128 256 512; do
    png=$share/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [[ ! -f $png ]]; then
        fail "no ${size}x${size} icon"
    elif [[ $(head -c 8 "$png" | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a ]]; then
        fail "the ${size}x${size} icon is not a PNG"
    elif [[ $(png_size "$png") != "${size}x${size}" ]]; then
        fail "the ${size}x${size} icon is $(png_size "$png")"
    fi
done
grep -q "<svg" "$share/icons/hicolor/scalable/apps/$app_id.svg" || fail "no scalable icon"

# --- the Debian package ---------------------------------------------------------
(cd $build && cpack >/dev/null)
arch=$(dpkg --print-architecture)
deb=$build/quillora_${version}_${arch}.deb
[[ -f $deb ]] || { fail "cpack made no $deb"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
dpkg-deb -I "$deb"
[[ $(field Package) == quillora ]] || fail "package name is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "package version is '$(field Version)'"
[[ $(field Architecture) == "$arch" ]] || fail "architecture is '$(field Architecture)'"

# The dependencies are exactly the packages that own the libraries the binary
# and the web process extension link: nothing more, nothing missing.
binary=$build/quillora
extension=$stage/usr/lib/quillora/web-process/libquillora-web-process.so
# With a merged /usr, dpkg knows each library under the one path its package
# ships it at: /lib/... or /usr/lib/..., before or after its symbolic links.
owner_of() {
    local path real candidate
    path=$(ldconfig -p | awk -v s="$1" '$1 == s { print $NF; exit }')
    [[ -n $path ]] || return 0
    real=$(realpath "$path")
    for candidate in "$path" "$real" "${path#/usr}" "/usr$path" "${real#/usr}" "/usr$real"; do
        if dpkg -S "$candidate" >/dev/null 2>&1; then
            dpkg -S "$candidate" | head -n 1 | cut -d: -f1
            return 0
        fi
    done
    echo "unowned:$1"
}
needed_packages=$(
    readelf -d "$binary" "$extension" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' |
        while read -r soname; do
            owner_of "$soname"
        done | sort -u
)
# The linked libraries, plus exactly the media plugins the engine decodes and
# draws video with.
media_packages="gstreamer1.0-gl
gstreamer1.0-libav
gstreamer1.0-plugins-bad
gstreamer1.0-plugins-base
gstreamer1.0-plugins-good"
expected=$(printf '%s\n%s\n' "$needed_packages" "$media_packages" | sort -u)
declared=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
if [[ $expected != "$declared" ]]; then
    fail "Depends is not the linked libraries plus the media plugins"
    diff <(echo "$expected") <(echo "$declared") >&2 || true
fi
[[ $(field Recommends) == gstreamer1.0-pulseaudio ]] || fail "Recommends is not the sound plugin"
for must in libgtk-4-1 libwebkitgtk-6.0-4; do
    grep -qx "$must" <<<"$declared" || fail "Depends lacks $must"
done

# --- installed on this machine, started like a desktop would -----------------
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --reinstall \
    --no-install-recommends "./$deb"
[[ $(dpkg-query -W -f='${Version}' quillora) == "$version" ]] || fail "quillora $version is not installed"
[[ -f /usr/share/applications/$app_id.desktop ]] || fail "the installed desktop entry is missing"
QUILLORA_PROGRAM=/usr/bin/quillora ./tools/with-virtual-display.sh "$external_tests" \
    --gtest_filter='RealProgram.StartsWithClosedStandardStreams*:RealProgram.WindowCarries*' ||
    fail "the installed program did not start, paint and close with status 0"
# Quitting right after Connect, timed on the build users get, and what floods of
# refused requests leave it weighing.
QUILLORA_PROGRAM=/usr/bin/quillora ./tools/with-virtual-display.sh "$user_path_tests" \
    --gtest_filter='UserPath.Quitting*:UserPath.Floods*' ||
    fail "the installed program lost an address typed just before a quit, quit slowly or grew"

if ((failures > 0)); then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
