# The layers of the code as build targets.
#
# Every file under src/ belongs to exactly one layer (the table is in the
# top-level CMakeLists.txt). A layer is one library, and it compiles with the
# headers of its own layer and of the layers it links, and no others: each
# layer's headers are linked, one symbolic link a header, into a folder of its
# own under the build tree (build/layers/NAME/platform/core/Runtime.h and so
# on), and only those folders are on include paths - never src/ itself. So an
# include that runs against the layers names a header the compiler cannot
# find, and the build fails at that line, even when it comes in through a
# header. Includes keep their usual form, "platform/core/Runtime.h".
#
#   quorvel_layer(NAME [EXECUTABLE] FILES glob... [EXCEPT glob...]
#                 [BROWSER glob...] [PUBLIC lib...] [PRIVATE lib...])
#
# FILES are globs relative to src/, less those EXCEPT names (a folder whose
# files sit in two layers); a file two layers claim, or one no layer
# claims, stops the configure step. BROWSER files belong to the layer but
# are compiled by the browser build only (src/platform/web/WebBuild.cmake). PUBLIC names what the layer's headers
# include; PRIVATE what only its sources do.

set(QUORVEL_LAYER_ROOT "${CMAKE_BINARY_DIR}/layers")
# Links of headers that have since moved or gone would keep old includes
# building: the folders are made afresh at every configure.
file(REMOVE_RECURSE "${QUORVEL_LAYER_ROOT}")
set(QUORVEL_LAYER_LIBRARIES "")
set_property(GLOBAL PROPERTY QUORVEL_CLAIMED_FILES "")

function(quorvel_layer name)
  cmake_parse_arguments(L "EXECUTABLE" "" "FILES;EXCEPT;BROWSER;PUBLIC;PRIVATE" ${ARGN})
  set(files "")
  foreach(pattern ${L_FILES})
    file(GLOB matched CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/src/${pattern}")
    list(FILTER matched INCLUDE REGEX "\\.(h|cpp)$")
    list(APPEND files ${matched})
  endforeach()
  foreach(pattern ${L_EXCEPT})
    file(GLOB matched CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/src/${pattern}")
    if(matched)
      list(REMOVE_ITEM files ${matched})
    endif()
  endforeach()
  set(browser_only "")
  foreach(pattern ${L_BROWSER})
    file(GLOB matched CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/src/${pattern}")
    list(FILTER matched INCLUDE REGEX "\\.(h|cpp)$")
    list(APPEND browser_only ${matched})
  endforeach()
  list(APPEND files ${browser_only})
  list(REMOVE_DUPLICATES files)

  get_property(claimed GLOBAL PROPERTY QUORVEL_CLAIMED_FILES)
  set(sources "")
  set(root "${QUORVEL_LAYER_ROOT}/${name}")
  file(MAKE_DIRECTORY "${root}")
  foreach(f ${files})
    if(f IN_LIST claimed)
      message(FATAL_ERROR "src/${f} is claimed by two layers (the second is ${name})")
    endif()
    list(APPEND claimed "${f}")
    if(f MATCHES "\\.h$")
      get_filename_component(dir "${root}/${f}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${f}" "${root}/${f}" SYMBOLIC)
    elseif(NOT f IN_LIST browser_only)
      list(APPEND sources "${CMAKE_SOURCE_DIR}/src/${f}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY QUORVEL_CLAIMED_FILES "${claimed}")
  # For scripts/layer-check.sh: the layer's files and, once generated, the
  # folders its sources may include from.
  list(JOIN files "\n" file_lines)
  file(WRITE "${QUORVEL_LAYER_ROOT}/${name}.files" "${file_lines}\n")

  if(L_EXECUTABLE)
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE "${root}")
  else()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${root}")
    set(QUORVEL_LAYER_LIBRARIES ${QUORVEL_LAYER_LIBRARIES} ${name} PARENT_SCOPE)
  endif()
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  file(GENERATE OUTPUT "${QUORVEL_LAYER_ROOT}/${name}.includes"
       CONTENT "$<JOIN:$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>,\n>\n")
endfunction()

# Stops the configure step when a file under src/ belongs to no layer: a new
# file must be given a place.
function(quorvel_check_layers_complete)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/src/*.h"
       "${CMAKE_SOURCE_DIR}/src/*.cpp")
  get_property(claimed GLOBAL PROPERTY QUORVEL_CLAIMED_FILES)
  foreach(f ${all})
    if(NOT f IN_LIST claimed)
      message(FATAL_ERROR "src/${f} belongs to no layer: add it to the layer table in CMakeLists.txt")
    endif()
  endforeach()
endfunction()
