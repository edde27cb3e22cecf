# The Debian package, built with `cpack` from a release build. Its dependencies
# are read off the libraries the binary links (dpkg-shlibdeps), so it asks for
# the run-time libraries and nothing else.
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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
