# What `cmake --install` puts under the prefix, and the Debian package cpack makes of it: the three
# programs in bin/, the shipped data in share/velmora/ (the program folder of an installation),
# and what the desktop needs to list Velmora in its menu and open book files with it.
include(GNUInstallDirs)

install(TARGETS velmora velmora-cli velmora-cover RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/data)
# Our voice packages and their catalogue lines, which the build made (tools/).
install(FILES ${VELMORA_VOICE_CATALOGUE} DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/data)
install(FILES ${VELMORA_VOICE_PACKAGES} DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/data/voices)
# The dictionary the build made (tools/), when the build had its source.
if(VELMORA_DICTIONARY_FILES)
    install(FILES ${VELMORA_DICTIONARY_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/dict)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/velmora.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/velmora-mime.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME velmora.xml)

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Velmora developers <velmora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "E-book reader with a library of its own")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# The libraries the programs link, as dpkg-shlibdeps finds them; the fonts the page templates
# name are not linked, so they are listed. The programs ship stripped.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
# Qt's own translations put the file dialog and the edit boxes' menus into Russian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-liberation2, qt6-translations-l10n")
include(CPack)
