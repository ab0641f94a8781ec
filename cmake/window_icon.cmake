# The default window icon: the program's own 32 x 32 icon of share/icons, decoded with GdkPixbuf
# when the program is built and compiled into quorvane_lib, so that a program run from the build
# folder or from an installed folder shows it without any icon theme.

pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

set(QUORVANE_WINDOW_ICON_PNG ${PROJECT_SOURCE_DIR}/share/icons/hicolor/32x32/apps/com.quorvane.png)
set(QUORVANE_WINDOW_ICON_CPP ${CMAKE_BINARY_DIR}/generated/window_icon_data.cpp)

add_executable(embed_icon ${PROJECT_SOURCE_DIR}/tools/embed_icon/main.cpp)
target_compile_options(embed_icon PRIVATE ${QUORVANE_WARNINGS})
target_link_libraries(embed_icon PRIVATE PkgConfig::GDK_PIXBUF)

add_custom_command(
  OUTPUT ${QUORVANE_WINDOW_ICON_CPP}
  COMMAND embed_icon ${QUORVANE_WINDOW_ICON_PNG} ${QUORVANE_WINDOW_ICON_CPP}
  DEPENDS ${QUORVANE_WINDOW_ICON_PNG} embed_icon
  COMMENT "Embedding the window icon"
  VERBATIM)

target_sources(quorvane_lib PRIVATE ${QUORVANE_WINDOW_ICON_CPP})
