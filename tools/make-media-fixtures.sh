#!/usr/bin/env bash
# Makes the small media files the playback tests serve, into tests/media/files.
# Run by hand when the set changes; the files are committed, so a test run needs
# no encoder. Six seconds each, a moving test picture and a 440 Hz tone, tiny
# frames and low rates: kilobytes, not megabytes.
set -euo pipefail
cd "$(dirname "$0")/.."

out=tests/media/files
rm -rf "$out"
mkdir -p "$out/hls-fmp4" "$out/hls-ts"
ff=(ffmpeg -hide_banner -loglevel error -y)
picture=(-f lavfi -i "testsrc2=size=160x90:rate=15:duration=6")
tone=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=6")
# A key frame every second, so that seeking and one-second segments line up.
h264=(-c:v libx264 -preset veryslow -crf 38 -pix_fmt yuv420p -g 15 -keyint_min 15 -sc_threshold 0)

"${ff[@]}" "${picture[@]}" "${tone[@]}" "${h264[@]}" -c:a aac -b:a 24k -ac 1 \
    -movflags +faststart "$out/h264-aac.mp4"
# As many files on a NAS are: the index at the end, so that even the first frame
# needs a Range request.
"${ff[@]}" "${picture[@]}" "${tone[@]}" "${h264[@]}" -c:a aac -b:a 24k -ac 1 \
    "$out/h264-aac-index-at-end.mp4"
"${ff[@]}" "${picture[@]}" "${tone[@]}" -c:v libvpx-vp9 -crf 50 -b:v 0 -deadline good \
    -g 15 -c:a libopus -b:a 16k -ac 1 "$out/vp9-opus.webm"
"${ff[@]}" "${picture[@]}" -c:v libx265 -crf 38 -pix_fmt yuv420p -tag:v hvc1 \
    -x265-params log-level=error:keyint=15 -movflags +faststart "$out/hevc.mp4"
"${ff[@]}" "${tone[@]}" -c:a libmp3lame -b:a 32k -ac 1 "$out/tone.mp3"
"${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=6" -c:a flac -ac 1 \
    "$out/tone.flac"
"${ff[@]}" "${tone[@]}" -c:a libopus -b:a 16k -ac 1 "$out/tone.opus"

# Adaptive streams as a media server packages them: one-second segments, fMP4 and
# MPEG-TS.
"${ff[@]}" "${picture[@]}" "${tone[@]}" "${h264[@]}" -c:a aac -b:a 24k -ac 1 \
    -f hls -hls_time 1 -hls_playlist_type vod -hls_segment_type fmp4 \
    -hls_fmp4_init_filename init.mp4 -hls_segment_filename "$out/hls-fmp4/seg%d.m4s" \
    "$out/hls-fmp4/index.m3u8"
"${ff[@]}" "${picture[@]}" "${tone[@]}" "${h264[@]}" -c:a aac -b:a 24k -ac 1 \
    -f hls -hls_time 1 -hls_playlist_type vod -hls_segment_filename "$out/hls-ts/seg%d.ts" \
    "$out/hls-ts/index.m3u8"

# Broken on purpose: a file cut off in its media data, bytes that are no media
# at all, and a playlist whose segments do not exist.
head -c 700 "$out/h264-aac.mp4" >"$out/truncated.mp4"
yes 'This is a text file, not a film.' | head -c 4096 >"$out/not-media.mp4"
sed 's/seg/missing-seg/' "$out/hls-ts/index.m3u8" >"$out/hls-ts/missing-segments.m3u8"
du -sh "$out"
