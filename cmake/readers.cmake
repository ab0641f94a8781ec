# The readers of outside bytes and the little they need, compiled once: quorvane_lib takes their
# objects and the plain fuzz targets link them alone (fuzz/CMakeLists.txt), so a source missing from
# this list breaks the ordinary build at once rather than only the libFuzzer one, which CI does not
# build. Included before quorvane_lib is defined, which leaves these sources out of its own.
file(GLOB QUORVANE_READER_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/library/probe/*.cpp ${PROJECT_SOURCE_DIR}/src/library/picture/*.cpp
  ${PROJECT_SOURCE_DIR}/src/error/*.cpp
  ${PROJECT_SOURCE_DIR}/src/i18n/*.cpp ${PROJECT_SOURCE_DIR}/src/logging/facade.cpp
  ${PROJECT_SOURCE_DIR}/src/civitai/api_response.cpp ${PROJECT_SOURCE_DIR}/src/civitai/favorite_name.cpp
  ${PROJECT_SOURCE_DIR}/src/civitai/page.cpp ${PROJECT_SOURCE_DIR}/src/settings/preferences.cpp
  ${PROJECT_SOURCE_DIR}/src/json/*.cpp ${PROJECT_SOURCE_DIR}/src/text/*.cpp
  ${PROJECT_SOURCE_DIR}/src/framework/arguments.cpp
  ${PROJECT_SOURCE_DIR}/src/framework/updater/version.cpp ${PROJECT_SOURCE_DIR}/src/framework/updater/manifest.cpp
  ${PROJECT_SOURCE_DIR}/src/framework/updater/minisign.cpp
  ${PROJECT_SOURCE_DIR}/src/framework/assets/request.cpp ${PROJECT_SOURCE_DIR}/src/framework/asset_scope.cpp)

add_library(quorvane_readers OBJECT ${QUORVANE_READER_SOURCES})
target_include_directories(quorvane_readers PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_options(quorvane_readers PRIVATE ${QUORVANE_WARNINGS})
target_link_libraries(quorvane_readers PUBLIC fmt::fmt nlohmann_json::nlohmann_json tl::expected PkgConfig::LIBSODIUM
  PkgConfig::TURBOJPEG PkgConfig::LIBJPEG)
