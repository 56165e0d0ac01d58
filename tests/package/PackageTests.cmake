# The desktop package's tests: shell scripts run by CTest against this build.
# Included from cmake/Package.cmake (it needs the install rules and CPack's
# configuration of this build).
set(package_tests ${CMAKE_SOURCE_DIR}/tests/package)
add_test(NAME Package.InstalledGamePlaysItsInstalledContent
  COMMAND bash ${package_tests}/installed_game_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
add_test(NAME Package.DebDependsOnTheLibrariesTheGameUses
  COMMAND bash ${package_tests}/deb_test.sh ${CMAKE_BINARY_DIR})
add_test(NAME Package.ManualPageListsEveryOptionOfHelp
  COMMAND bash ${package_tests}/manual_page_test.sh $<TARGET_FILE:quorvel> ${CMAKE_SOURCE_DIR}/packaging/quorvel.6)
add_test(NAME Package.DesktopEntryAndMetadataAreValid
  COMMAND bash ${package_tests}/desktop_metadata_test.sh ${CMAKE_SOURCE_DIR}/packaging ${PROJECT_VERSION})
add_test(NAME Package.CommittedIconsAreWhatTheDrawingMakes
  COMMAND python3 ${CMAKE_SOURCE_DIR}/web/tools/make-icons.py --check)
set_tests_properties(Package.InstalledGamePlaysItsInstalledContent Package.DebDependsOnTheLibrariesTheGameUses
  PROPERTIES TIMEOUT 300)
