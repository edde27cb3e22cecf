#!/usr/bin/env bash
# Makes the small media files the playback tests serve, into tests/media/files.
# Run by hand when the set changes; the files are committed, so a test run needs
# no encoder. Six seconds each, a moving test picture and a 440 Hz tone, tiny
# frames and low rates: kilobytes, not megabytes (but for the two long films below).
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

# A film as a media server packages it for streaming at two qualities: twenty
# seconds, 720p and 360p renditions, two-second segments, encoded once and then
# packaged as DASH (fMP4) and as HLS with MPEG-TS segments. Each rendition has its
# own rate, so that players see two qualities to choose between.
film=$(mktemp -d)
trap 'rm -rf "$film"' EXIT
"${ff[@]}" -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=20" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
    -filter_complex "[0:v]split=2[high][full];[full]scale=640:360[low]" \
    -map "[high]" -map "[low]" -map 1:a \
    -c:v libx264 -preset veryslow -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 \
    -profile:v:0 high -level:v:0 3.1 -b:v:0 300k -maxrate:v:0 400k -bufsize:v:0 800k \
    -profile:v:1 main -level:v:1 3.0 -b:v:1 80k -maxrate:v:1 100k -bufsize:v:1 200k \
    -c:a aac -b:a 32k -ac 2 "$film/film.mp4"
mkdir -p "$out/dash" "$out/hls-abr"
"${ff[@]}" -i "$film/film.mp4" -map 0 -c copy -f dash -seg_duration 2 -use_template 1 \
    -use_timeline 0 -adaptation_sets "id=0,streams=v id=1,streams=a" "$out/dash/film.mpd"
"${ff[@]}" -i "$film/film.mp4" -map 0:v:0 -map 0:a -map 0:v:1 -map 0:a -c copy \
    -f hls -hls_time 2 -hls_playlist_type vod \
    -var_stream_map "v:0,a:0,name:720p v:1,a:1,name:360p" -master_pl_name film.m3u8 \
    -hls_segment_filename "$out/hls-abr/%v/seg%d.ts" "$out/hls-abr/%v/index.m3u8"
# Copying streams leaves their codecs out of the master playlist; servers name them.
sed -i -e 's/RESOLUTION=1280x720$/&,CODECS="avc1.64001f,mp4a.40.2"/' \
    -e 's/RESOLUTION=640x360$/&,CODECS="avc1.4d401e,mp4a.40.2"/' "$out/hls-abr/film.m3u8"

# Films as a NAS keeps them, for the tests of a network that misbehaves: thirty
# seconds at a film's pace (600 kbit/s, a few megabytes), so that a server sending
# at a few times that pace is still sending while the film plays. H.264 and AAC in
# MP4 with its index first; HEVC and Opus in Matroska.
mkdir -p "$out/long"
long_picture=(-f lavfi -i "testsrc2=size=640x360:rate=25:duration=30")
long_tone=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=30")
"${ff[@]}" "${long_picture[@]}" "${long_tone[@]}" -c:v libx264 -preset veryfast -b:v 600k \
    -maxrate 700k -bufsize 1400k -pix_fmt yuv420p -g 25 -keyint_min 25 -sc_threshold 0 \
    -c:a aac -b:a 64k -ac 2 -movflags +faststart "$out/long/film.mp4"
"${ff[@]}" "${long_picture[@]}" "${long_tone[@]}" -c:v libx265 -preset veryfast -b:v 608k \
    -pix_fmt yuv420p -x265-params log-level=error:keyint=25 -c:a libopus -b:a 64k -ac 2 \
    "$out/long/film.mkv"

# A music queue: three four-second tones, a step apart in pitch, as FLAC.
mkdir -p "$out/queue"
for track in 1 2 3; do
    "${ff[@]}" -f lavfi -i "sine=frequency=$((330 + track * 110)):sample_rate=44100:duration=4" \
        -af volume=0.48 -c:a flac -ac 2 "$out/queue/track$track.flac"
done

# A live channel's last minute, as a server's TV tuner segments it: one-second
# MPEG-TS segments, numbered from 0, no playlist (the test's server writes a
# sliding one as the minute goes by).
mkdir -p "$out/live"
"${ff[@]}" -f lavfi -i "testsrc2=size=160x90:rate=15:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" \
    "${h264[@]}" -c:a aac -b:a 24k -ac 1 -f hls -hls_time 1 -hls_list_size 0 \
    -hls_segment_filename "$out/live/live%d.ts" "$film/live.m3u8"

# A film to draw subtitles over: dark grey with one small grey square moving, so
# that every pure colour on it is the subtitles' own; its styled subtitles, two
# lines in two colours, and their font (from Debian's fonts-dejavu-core).
mkdir -p "$out/subtitles"
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf "$out/subtitles/"
cat >"$out/subtitles/styled.ass" <<'ASS'
[Script Info]
Title: Two styled lines
ScriptType: v4.00+
PlayResX: 320
PlayResY: 180
WrapStyle: 0
ScaledBorderAndShadow: yes

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: First,DejaVu Sans Mono,30,&H00FF00FF,&H00FF00FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,0,0,2,10,10,20,1
Style: Second,DejaVu Sans Mono,30,&H0000FF00,&H0000FF00,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,0,0,8,10,10,40,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.00,0:00:04.00,First,,0,0,0,,{\fscx120}FIRST LINE
Dialogue: 0,0:00:07.00,0:00:10.00,Second,,0,0,0,,{\i1}SECOND LINE
ASS
"${ff[@]}" -f lavfi -i "color=c=0x202020:size=320x180:rate=15:duration=12,drawbox=x='mod(t*40,300)':y=8:w=16:h=16:color=0x808080:t=fill" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=12" \
    "${h264[@]}" -c:a aac -b:a 24k -ac 1 -movflags +faststart "$out/subtitles/film.mp4"

# Broken on purpose: a file cut off in its media data, bytes that are no media
# at all, and a playlist whose segments do not exist.
head -c 700 "$out/h264-aac.mp4" >"$out/truncated.mp4"
# (yes ends on SIGPIPE, which pipefail would count as a failure.)
{ yes 'This is a text file, not a film.' || true; } | head -c 4096 >"$out/not-media.mp4"
sed 's/seg/missing-seg/' "$out/hls-ts/index.m3u8" >"$out/hls-ts/missing-segments.m3u8"
du -sh "$out"
