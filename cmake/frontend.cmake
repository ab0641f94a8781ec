# The page: Vite builds frontend/ into three files, which are compressed with Brotli and compiled
# into quorvane_lib as the embedded front end. The page is rebuilt whenever one of its sources,
# its package lock or its build configuration changes.

find_program(QUORVANE_NPM npm REQUIRED)
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

set(QUORVANE_FRONTEND_DIR ${PROJECT_SOURCE_DIR}/frontend)
set(QUORVANE_FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend/dist)
set(QUORVANE_FRONTEND_STAMP ${CMAKE_BINARY_DIR}/frontend/build.stamp)
set(QUORVANE_FRONTEND_CPP ${CMAKE_BINARY_DIR}/generated/embedded_frontend_data.cpp)

file(GLOB_RECURSE QUORVANE_FRONTEND_SOURCES CONFIGURE_DEPENDS ${QUORVANE_FRONTEND_DIR}/src/*)
# Unit tests and test support do not go into the page.
list(FILTER QUORVANE_FRONTEND_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$|/src/testing/")
list(APPEND QUORVANE_FRONTEND_SOURCES
  ${QUORVANE_FRONTEND_DIR}/index.html
  ${QUORVANE_FRONTEND_DIR}/package.json
  ${QUORVANE_FRONTEND_DIR}/package-lock.json
  ${QUORVANE_FRONTEND_DIR}/tsconfig.json
  ${QUORVANE_FRONTEND_DIR}/vite.config.ts)

add_custom_command(
  OUTPUT ${QUORVANE_FRONTEND_STAMP}
  COMMAND sh -c "test -d node_modules || '${QUORVANE_NPM}' ci --no-audit --no-fund"
  COMMAND ${QUORVANE_NPM} exec --no -- vite build --logLevel warn --emptyOutDir --outDir ${QUORVANE_FRONTEND_DIST}
  COMMAND ${CMAKE_COMMAND} -E touch ${QUORVANE_FRONTEND_STAMP}
  WORKING_DIRECTORY ${QUORVANE_FRONTEND_DIR}
  DEPENDS ${QUORVANE_FRONTEND_SOURCES}
  COMMENT "Building the page"
  VERBATIM)

add_executable(embed_frontend ${PROJECT_SOURCE_DIR}/tools/embed_frontend/main.cpp)
target_compile_options(embed_frontend PRIVATE ${QUORVANE_WARNINGS})
target_link_libraries(embed_frontend PRIVATE PkgConfig::BROTLIENC)

add_custom_command(
  OUTPUT ${QUORVANE_FRONTEND_CPP}
  COMMAND embed_frontend ${QUORVANE_FRONTEND_DIST} ${QUORVANE_FRONTEND_CPP}
  DEPENDS ${QUORVANE_FRONTEND_STAMP} embed_frontend
  COMMENT "Embedding the page"
  VERBATIM)

target_sources(quorvane_lib PRIVATE ${QUORVANE_FRONTEND_CPP})
target_link_libraries(quorvane_lib PUBLIC PkgConfig::BROTLIDEC)
