# The loopback asset server in src/framework/assets/ runs on GNU libmicrohttpd; its types stay
# inside those .cpp files, so the include folders are private.
pkg_check_modules(LIBMICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
target_link_libraries(quorvane_lib PRIVATE PkgConfig::LIBMICROHTTPD)
