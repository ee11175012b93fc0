# `cpack -G DEB` in the build folder makes velora_<version>_amd64.deb from the install rules above,
# installed under /usr: the program stripped, its dependencies read by dpkg-shlibdeps from the
# libraries it links (the Qt plug-ins it loads come with those packages), and the menu, MIME and
# icon caches refreshed by the triggers of the packages that own them.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velora")
set(CPACK_PACKAGE_VENDOR "Velora")
set(CPACK_PACKAGE_CONTACT "Velora <support@velora.app>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velora.app/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal and team task manager")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# The install rules name the final prefix (the desktop entry's Exec), so the staging tree is a
# DESTDIR under which the prefix is /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velora.app/")
# The summary above is the synopsis; this is the long description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tasks with sub-tasks, dates, repeats, reminders, checklists and discussions;
projects, tags and colour markers; kanban boards; day and week calendar views
with a daily planner. Everything works offline on a local database, and a
signed-in account stays in step with the maker's servers and the user's team.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The recogniser library, when the build fetched it, lives beside the program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin/lib")
# Fonts the views fall back to; the desktop's opener for links and files; the keychain.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, gnome-keyring | kwalletmanager, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The copyright notice and the change log (compressed, as Debian keeps them) beside the program.
install(FILES "${PROJECT_SOURCE_DIR}/assets/desktop/debian/copyright" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velora)
install(CODE "set(VELORA_CHANGELOG \"${PROJECT_SOURCE_DIR}/assets/desktop/debian/changelog\")")
install(CODE [[
  set(doc "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/doc/velora")
  file(MAKE_DIRECTORY "${doc}")
  execute_process(COMMAND gzip -9nc "${VELORA_CHANGELOG}" OUTPUT_FILE "${doc}/changelog.gz" RESULT_VARIABLE gz)
  if(NOT gz EQUAL 0)
    message(FATAL_ERROR "gzip could not compress the change log")
  endif()
  message(STATUS "Installing: ${doc}/changelog.gz")
]])
include(CPack)
