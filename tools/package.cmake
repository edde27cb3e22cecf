# The Debian package, built with `cpack` from a release build. Its dependencies
# are the libraries the binary links (read off it by dpkg-shlibdeps) and the
# GStreamer plugins the engine plays media with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quillora)
set(CPACK_PACKAGE_CONTACT "Quillora Developers <dev@quillora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client for the media server you run at home")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillora opens the web interface of your own media server, on a NAS or a home\n\
computer, in a window of its own. It asks once for the server's HTTPS address,\n\
checks it, remembers it on this device, and shows the server's interface from\n\
then on.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUILLORA_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Playing the server's films and music is the program's job, so their decoders
# are dependencies, not recommendations (which an install without recommends
# leaves out): containers and Opus/VP9/FLAC (base, good), HLS and fMP4 parsing
# (bad), H.264 and AAC (libav, the formats media servers serve most), and the
# engine's OpenGL video sink (gl), its zero-copy path on a machine with a GPU.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, gstreamer1.0-gl")
# Sound goes through the desktop's sound server (PulseAudio, or PipeWire's
# PulseAudio service); without this plugin it falls back to plain ALSA.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gstreamer1.0-pulseaudio)
include(CPack)
