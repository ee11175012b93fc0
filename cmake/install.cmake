# `cmake --install build/default --prefix <prefix>` lays the program out as a desktop expects:
#   <prefix>/lib/velora/velora_app, with data/app.so, data/web_engine.so (the web view's engine)
#     and lib/ (when the voice recogniser was fetched) beside it, where the program looks for them;
#   <prefix>/bin/velora, a link to it;
#   <prefix>/share/applications/velora.desktop, the menu entry, its "New task" action and the
#     "vel://" link handler;
#   <prefix>/share/icons/hicolor/<size>/apps/velora.{png,svg};
#   <prefix>/share/metainfo/app.velora.Velora.metainfo.xml, for software centres, with its
#     screenshots in <prefix>/share/velora/screenshots/.
# The program and its libraries are installed stripped; the debug information stays in the build
# tree's copies (build/<preset>/bin). `--strip` is implied; an unstripped install is
# `cmake -DCMAKE_INSTALL_DO_STRIP=0 -DCMAKE_INSTALL_PREFIX=<prefix> -P build/default/cmake_install.cmake`.
# Outside a staging DESTDIR the install refreshes the prefix's desktop and icon caches, so the
# menu finds the entry and "vel:" links reach the program at once.
# The pictures, texts and icons the program shows are built into data/app.so.
include(GNUInstallDirs)

set(VELORA_INSTALL_APPDIR "lib/velora")
install(CODE [[
  if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])
install(TARGETS velora_app RUNTIME DESTINATION ${VELORA_INSTALL_APPDIR})
install(TARGETS app velora_web_engine LIBRARY DESTINATION ${VELORA_INSTALL_APPDIR}/data)
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/lib/ DESTINATION ${VELORA_INSTALL_APPDIR}/lib OPTIONAL
  FILES_MATCHING PATTERN "*.so*")
if(EXISTS ${CMAKE_BINARY_DIR}/bin/data/app_config.json)
  install(FILES ${CMAKE_BINARY_DIR}/bin/data/app_config.json DESTINATION ${VELORA_INSTALL_APPDIR}/data)
endif()

foreach(s IN LISTS VELORA_ICON_SIZES)
  install(FILES ${VELORA_ICON_THEME_DIR}/${s}x${s}/apps/velora.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${s}x${s}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/logo.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME velora.svg)
install(FILES ${PROJECT_SOURCE_DIR}/assets/desktop/app.velora.Velora.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/desktop/screenshots/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/velora/screenshots FILES_MATCHING PATTERN "*.png")

# The link and the desktop entry name the prefix chosen at install time (--prefix), not the one
# the tree was configured with.
install(CODE "set(VELORA_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/assets/desktop/velora.desktop.in\")")
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/bin")
  file(REMOVE "${root}/bin/velora")
  file(CREATE_LINK "../lib/velora/velora_app" "${root}/bin/velora" SYMBOLIC)
  set(program "${CMAKE_INSTALL_PREFIX}/bin/velora")
  # Exec keys quote a path with blanks; inside quotes \ " ` $ take a backslash.
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${program}")
  file(READ "${VELORA_DESKTOP_TEMPLATE}" entry)
  string(REPLACE "@EXEC@" "\"${quoted}\"" entry "${entry}")
  file(MAKE_DIRECTORY "${root}/share/applications")
  file(WRITE "${root}/share/applications/velora.desktop" "${entry}")
  message(STATUS "Installing: ${root}/share/applications/velora.desktop")
  # A package's own triggers refresh the system's caches; a staging tree has none to refresh.
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(velora_update_desktop update-desktop-database)
    if(velora_update_desktop)
      execute_process(COMMAND "${velora_update_desktop}" -q "${root}/share/applications")
    endif()
    find_program(velora_icon_cache gtk-update-icon-cache)
    if(velora_icon_cache AND EXISTS "${root}/share/icons/hicolor")
      execute_process(COMMAND "${velora_icon_cache}" -q -f -t "${root}/share/icons/hicolor")
    endif()
  endif()
]])

include(cmake/package.cmake)
