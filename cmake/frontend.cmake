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

# The end-to-end harness: the real native side on the headless backend, serving the embedded page,
# the commands and the events to Chromium over loopback. Test-only: never installed.
if(QUORVANE_TESTS AND EXISTS ${PROJECT_SOURCE_DIR}/src/framework/headless)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  file(GLOB QUORVANE_E2E_HARNESS_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/e2e_harness/*.cpp)
  add_library(quorvane_e2e_harness_objects OBJECT ${QUORVANE_E2E_HARNESS_SOURCES})
  target_compile_options(quorvane_e2e_harness_objects PRIVATE ${QUORVANE_WARNINGS})
  target_link_libraries(quorvane_e2e_harness_objects PUBLIC quorvane_lib PkgConfig::HTTPLIB)
  add_executable(quorvane_e2e_harness)
  set_target_properties(quorvane_e2e_harness PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(quorvane_e2e_harness PRIVATE quorvane_e2e_harness_objects)

  # The same harness as the next release: it reports a newer version, so the self-update test can
  # install it over the first and see the restarted program answer with it. Its own version object
  # is linked ahead of the libraries, so the project's version member is never pulled in.
  math(EXPR quorvane_next_patch "${PROJECT_VERSION_PATCH} + 1")
  set(QUORVANE_E2E_NEXT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${quorvane_next_patch}")
  add_library(quorvane_e2e_next_version OBJECT ${PROJECT_SOURCE_DIR}/src/config/version.cpp)
  target_include_directories(quorvane_e2e_next_version PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(quorvane_e2e_next_version PRIVATE QUORVANE_VERSION="${QUORVANE_E2E_NEXT_VERSION}")
  add_executable(quorvane_e2e_harness_next)
  set_target_properties(quorvane_e2e_harness_next PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(quorvane_e2e_harness_next PRIVATE quorvane_e2e_next_version quorvane_e2e_harness_objects)
endif()
