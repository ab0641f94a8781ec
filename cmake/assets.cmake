# The loopback asset server in src/framework/assets/ runs on libsoup 3; its types stay
# inside those .cpp files, so the include folders are private.
pkg_check_modules(LIBSOUP3 REQUIRED IMPORTED_TARGET libsoup-3.0)
target_link_libraries(quorvane_lib PRIVATE PkgConfig::LIBSOUP3)
