# The program itself, on the GTK backend, and its installation: one relocatable folder with
# bin/quorvane and, under share/, the desktop entry com.quorvane.desktop and the hicolor icons.

if(NOT TARGET quorvane_gtk)
  return()
endif()

add_executable(quorvane ${PROJECT_SOURCE_DIR}/src/main.cpp ${PROJECT_SOURCE_DIR}/src/app/entry.cpp)
target_compile_options(quorvane PRIVATE ${QUORVANE_WARNINGS})
target_link_libraries(quorvane PRIVATE quorvane_gtk)

install(TARGETS quorvane RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/icons DESTINATION share)
# The desktop entry names the program by its installed path, so it is written at install time.
install(CODE "
  set(QUORVANE_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/bin/quorvane\")
  configure_file(\"${PROJECT_SOURCE_DIR}/share/applications/com.quorvane.desktop.in\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/com.quorvane.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/com.quorvane.desktop\")
")

# The program in real windows; the test script runs it on its virtual display.
if(QUORVANE_TESTS)
  add_test(NAME program_smoke COMMAND bash ${PROJECT_SOURCE_DIR}/tests/program/smoke.sh $<TARGET_FILE:quorvane>)
  set_tests_properties(program_smoke PROPERTIES LABELS display TIMEOUT 300)
endif()
