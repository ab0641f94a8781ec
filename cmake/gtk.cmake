# The real backend: GTK 3 and WebKitGTK 4.1. A library of its own, so the rest of the program
# and its tests build and run without the toolkit; only the program and the display tests link it.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
# EGL only to ask which GL driver the page processes will draw with.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)

file(GLOB QUORVANE_GTK_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/framework/gtk/*.cpp)
add_library(quorvane_gtk STATIC ${QUORVANE_GTK_SOURCES})
target_compile_options(quorvane_gtk PRIVATE ${QUORVANE_WARNINGS})
target_link_libraries(quorvane_gtk PUBLIC quorvane_lib PkgConfig::GTK3 PkgConfig::WEBKITGTK PkgConfig::APPINDICATOR PkgConfig::EGL)
