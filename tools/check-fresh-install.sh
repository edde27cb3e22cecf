#!/usr/bin/env bash
# By hand, as root: installs the Debian package into a fresh, minimal Debian 12
# tree (debootstrap), lists what apt pulled in besides it, and starts the
# installed program there on a virtual display until its window shows.
#
#   tools/check-fresh-install.sh build/package/quillora_0.1.2_amd64.deb [TREE]
#
# TREE (default /tmp/quillora-fresh-debian) is kept for a second run, which then
# skips debootstrap.
set -euo pipefail

deb=$(realpath "$1")
tree=${2:-/tmp/quillora-fresh-debian}
mirror=http://deb.debian.org/debian

if [[ ! -x $tree/usr/bin/apt-get ]]; then
    debootstrap --variant=minbase bookworm "$tree" "$mirror"
fi

mounts=()
cleanup() {
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -l "${mounts[i]}" 2>/dev/null || true
    done
    if [[ -n ${xvfb_pid:-} ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
# The engine's sandbox (bubblewrap) needs / to be a mount point, as it is on a
# real system.
mount --bind "$tree" "$tree"
mounts+=("$tree")
for dir in proc sys dev dev/shm tmp/.X11-unix; do
    mkdir -p "$tree/$dir" "/$dir"
    mount --bind "/$dir" "$tree/$dir"
    mounts+=("$tree/$dir")
done

cp "$deb" "$tree/tmp/"
in_tree() {
    chroot "$tree" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        DEBIAN_FRONTEND=noninteractive "$@"
}
in_tree dpkg-query -W -f='${Package}\n' | sort >"$tree/tmp/before"
in_tree apt-get update -q
in_tree apt-get install -y -q "/tmp/$(basename "$deb")"
in_tree dpkg-query -W -f='${Package}\n' | sort >"$tree/tmp/after"
added=$(comm -13 "$tree/tmp/before" "$tree/tmp/after")
echo "apt added $(grep -c . <<<"$added" || true) packages; the ones that are not libraries:"
grep -v '^lib' <<<"$added" || true

# A display on the host, shared with the tree through /tmp/.X11-unix.
Xvfb :77 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null &
xvfb_pid=$!
sleep 1
chroot "$tree" env -i PATH=/usr/bin:/bin HOME=/root DISPLAY=:77 /usr/bin/quillora \
    >"$tree/tmp/quillora.log" 2>&1 &
program=$!
# The window comes first; the engine's processes start after it, so the program
# must still be running a while later.
for _ in $(seq 60); do
    if DISPLAY=:77 xwininfo -root -tree 2>/dev/null | grep -q '"Quillora"'; then
        sleep 10
        if kill -0 "$program" 2>/dev/null; then
            echo "the installed program shows its window and keeps running"
            if command -v import >/dev/null; then
                DISPLAY=:77 import -window root "$tree/tmp/screen.png" &&
                    echo "screenshot: $tree/tmp/screen.png"
            fi
            kill "$program"
            exit 0
        fi
        break
    fi
    sleep 1
done
echo "the program did not come up; it said:" >&2
cat "$tree/tmp/quillora.log" >&2
kill "$program" 2>/dev/null || true
exit 1
