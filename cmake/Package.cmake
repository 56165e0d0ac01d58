# `cpack` (run in a build folder after the build; scripts/package.sh) makes a
# .deb of what cmake/Install.cmake installs, under /usr. Its dependencies are
# the Debian packages of the shared libraries the game links (found by
# dpkg-shlibdeps), plus what it loads by other means: the DejaVu fonts it
# draws its texts with and Mesa's GL drivers, which libepoxy opens at run time.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_CONTACT "Quorvel developers <games@quorvel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D car-parking game")
set(CPACK_PACKAGE_DESCRIPTION
  "Drive through ramps, containers, barriers, lifts and mines into the parking bay without running out of chances.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quorvel.org/")
include(CPack)

if(QUORVEL_TESTS)
  include(${CMAKE_SOURCE_DIR}/tests/package/PackageTests.cmake)
endif()
