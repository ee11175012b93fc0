# `cmake --install build/default --prefix <prefix>` lays the program out as a desktop expects:
#   <prefix>/lib/velora/velora_app, with data/app.so, data/web_engine.so (the web view's engine)
#     and lib/ (when the voice recogniser was fetched) beside it, where the program looks for them;
#   <prefix>/bin/velora, a link to it;
#   <prefix>/share/applications/velora.desktop, the menu entry and the "vel://" link handler;
#   <prefix>/share/icons/hicolor/<size>/apps/velora.{png,svg};
#   <prefix>/share/metainfo/app.velora.Velora.metainfo.xml, for software centres.
# The pictures, texts and icons the program shows are built into data/app.so.
include(GNUInstallDirs)

set(VELORA_INSTALL_APPDIR "lib/velora")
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

# The link and the desktop entry name the prefix chosen at install time (--prefix), not the one
# the tree was configured with.
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/bin")
  file(REMOVE "${root}/bin/velora")
  file(CREATE_LINK "../lib/velora/velora_app" "${root}/bin/velora" SYMBOLIC)
  set(program "${CMAKE_INSTALL_PREFIX}/bin/velora")
  # Exec keys quote a path with blanks; inside quotes \ " ` $ take a backslash.
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${program}")
  file(MAKE_DIRECTORY "${root}/share/applications")
  file(WRITE "${root}/share/applications/velora.desktop"
"[Desktop Entry]
Type=Application
Name=Velora
Comment=Personal and team task manager
Exec=\"${quoted}\" %u
Icon=velora
Terminal=false
Categories=Office;ProjectManagement;
MimeType=x-scheme-handler/vel;
StartupNotify=true
")
  message(STATUS "Installing: ${root}/share/applications/velora.desktop")
]])
