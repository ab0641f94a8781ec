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

# The program in real windows. The test script runs display tests side by side on one display, so
# each of these starts a display of its own: they press keys in the focused window, take screen
# shots and click below a window, which other tests' windows would get in the way of. The probe
# gives a real click below the desktop-background window to show it passes through.
if(QUORVANE_TESTS)
  pkg_check_modules(X11_PROBE REQUIRED IMPORTED_TARGET x11 xext xtst)
  add_executable(click_through_probe ${PROJECT_SOURCE_DIR}/tests/program/click_through_probe.cpp)
  target_compile_options(click_through_probe PRIVATE ${QUORVANE_WARNINGS})
  target_link_libraries(click_through_probe PRIVATE PkgConfig::X11_PROBE)

  set(own_display ${PROJECT_SOURCE_DIR}/scripts/with_display bash)
  add_test(NAME program_smoke
           COMMAND ${own_display} ${PROJECT_SOURCE_DIR}/tests/program/smoke.sh $<TARGET_FILE:quorvane>
                   $<TARGET_FILE:click_through_probe>)
  foreach(name IN ITEMS media carousel look folder_dialog videos covered settings_scroll keys minimised hover
                    crashed_page)
    add_test(NAME program_${name} COMMAND ${own_display} ${PROJECT_SOURCE_DIR}/tests/program/${name}.sh $<TARGET_FILE:quorvane>)
  endforeach()
  set_tests_properties(program_smoke program_media program_carousel program_look program_folder_dialog program_covered
                       program_settings_scroll program_keys program_minimised program_hover program_crashed_page
                       PROPERTIES LABELS display TIMEOUT 600)
  # Making thirty clips and watching the window for a minute twice.
  set_tests_properties(program_videos PROPERTIES LABELS display TIMEOUT 1200)
endif()
