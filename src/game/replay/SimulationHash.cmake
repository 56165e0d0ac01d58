# The fingerprint of the simulation's source code, for recordings: a replay
# is exact only on the same physics, runtime and game rules, so a recording
# names the code it ran on and a game built from other code refuses it.
# Run as a script (cmake -P) it writes the header; included from the build
# it adds a step that refreshes the header whenever any of that code changes.
if(CMAKE_SCRIPT_MODE_FILE)
  file(GLOB_RECURSE sim_sources
    ${SOURCE_DIR}/src/game/*.cpp ${SOURCE_DIR}/src/game/*.h
    ${SOURCE_DIR}/src/platform/core/*.cpp ${SOURCE_DIR}/src/platform/core/*.h
    ${SOURCE_DIR}/src/platform/physics/*.cpp ${SOURCE_DIR}/src/platform/physics/*.h
    ${SOURCE_DIR}/src/platform/math/*.cpp ${SOURCE_DIR}/src/platform/math/*.h
    ${SOURCE_DIR}/src/session/*.cpp ${SOURCE_DIR}/src/session/*.h)
  list(SORT sim_sources)
  set(all "")
  foreach(f IN LISTS sim_sources)
    file(SHA256 ${f} h)
    string(APPEND all "${h}")
  endforeach()
  string(SHA256 digest "${all}")
  string(SUBSTRING "${digest}" 0 12 digest)
  file(WRITE ${OUTPUT}.tmp "#pragma once\n#define QUORVEL_SIMULATION_HASH \"${digest}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.tmp ${OUTPUT})
  file(REMOVE ${OUTPUT}.tmp)
  return()
endif()

set(QUORVEL_SIMULATION_HEADER ${CMAKE_BINARY_DIR}/generated/SimulationHash.h)
add_custom_target(quorvel_simulation_hash
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${QUORVEL_SIMULATION_HEADER}
          -P ${CMAKE_CURRENT_LIST_DIR}/SimulationHash.cmake
  BYPRODUCTS ${QUORVEL_SIMULATION_HEADER}
  COMMENT "Fingerprinting the simulation code for recordings")
add_dependencies(game quorvel_simulation_hash)
target_include_directories(game PRIVATE ${CMAKE_BINARY_DIR}/generated)
# and the game's version, which a recording names beside the fingerprint
target_compile_definitions(game PRIVATE QUORVEL_VERSION="${PROJECT_VERSION}")
