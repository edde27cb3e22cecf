# What the engine tests and the benchmarks (bench/) share, built once for both:
# the loopback HTTPS server, and the driver that runs the program's shell and
# types into its window through XTEST as a person would.
pkg_check_modules(XTEST REQUIRED IMPORTED_TARGET xtst)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
add_library(https_server STATIC tests/engine/https_server.cpp)
quillora_target(https_server)
target_link_libraries(https_server PUBLIC PkgConfig::SOUP)
add_library(window_driver STATIC tests/engine/harness.cpp tests/engine/x_input.cpp)
quillora_target(window_driver)
# GObject's and Xlib's macros are C-style casts.
target_compile_options(window_driver PRIVATE -Wno-old-style-cast)
target_link_libraries(window_driver PUBLIC quillora_platform PkgConfig::XTEST https_server)
