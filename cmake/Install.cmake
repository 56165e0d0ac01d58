# Where `cmake --install` puts the game so that a Linux desktop finds it
# (paths under CMAKE_INSTALL_PREFIX, /usr for the .deb of cmake/Package.cmake):
#   bin/quorvel                                   the game
#   lib/quorvel/libquorvel_front.so               its window (opened only to show one)
#   share/quorvel/content/                        its content (found beside bin/)
#   share/applications/org.quorvel.Quorvel.desktop   the menu entry
#   share/metainfo/org.quorvel.Quorvel.metainfo.xml  the software centres' entry
#   share/icons/hicolor/{16..512}/apps/, scalable/apps/   the icon
#   share/man/man6/quorvel.6.gz                   the manual page
# Needs the `quorvel` target. The icons are drawn by web/tools/make-icons.py.
include(GNUInstallDirs)
set(QUORVEL_APP_ID org.quorvel.Quorvel)
set(packaging_dir ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# App.cpp looks for it at PREFIX/lib/quorvel, beside bin/.
install(TARGETS quorvel_front LIBRARY DESTINATION lib/quorvel)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/content)
install(FILES ${packaging_dir}/${QUORVEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/${QUORVEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${packaging_dir}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Debian ships manual pages compressed, without a time stamp in the file.
find_program(QUORVEL_GZIP gzip REQUIRED)
set(man_gz ${CMAKE_BINARY_DIR}/quorvel.6.gz)
add_custom_command(OUTPUT ${man_gz}
  COMMAND ${QUORVEL_GZIP} -9n -c ${packaging_dir}/quorvel.6 > ${man_gz}
  DEPENDS ${packaging_dir}/quorvel.6 VERBATIM)
add_custom_target(quorvel_man ALL DEPENDS ${man_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
