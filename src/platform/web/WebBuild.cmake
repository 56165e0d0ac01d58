# The browser build: WebAssembly + WebGL2 under emcmake. scripts/web.sh builds
# the libraries from Debian's source packages into QUORVEL_WEB_PREFIX and
# runs this; the result is a static site in ${CMAKE_BINARY_DIR}/site.
set(QUORVEL_WEB_PREFIX "" CACHE PATH "Where scripts/web.sh installed the libraries built for the web")
if(NOT QUORVEL_WEB_PREFIX OR NOT EXISTS "${QUORVEL_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "QUORVEL_WEB_PREFIX must name the libraries built for the web: use scripts/web.sh")
endif()
set(web_prefix "${QUORVEL_WEB_PREFIX}")
set(web_dir "${CMAKE_SOURCE_DIR}/src/platform/web")

# The desktop's window and services are replaced by the browser's.
file(GLOB_RECURSE QUORVEL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
# The browser build is one library (the layers are checked by the desktop
# build); the app's command line is in it, its main() is the executable's.
list(FILTER QUORVEL_SOURCES EXCLUDE REGEX "/src/app/main\\.cpp$")
list(FILTER QUORVEL_SOURCES EXCLUDE REGEX "/src/platform/window/(Window|DesktopServices)\\.cpp$")
add_library(quorvel_core STATIC ${QUORVEL_SOURCES})
# The GL header shim comes before everything else; /usr/include never appears.
target_include_directories(quorvel_core BEFORE PUBLIC ${web_dir}/include)
target_include_directories(quorvel_core PUBLIC ${CMAKE_SOURCE_DIR}/src ${web_prefix}/include
  ${web_prefix}/include/SDL2 ${web_prefix}/include/bullet)
target_compile_options(quorvel_core PUBLIC -fexceptions "SHELL:-include ${web_dir}/WebCompat.h")
target_compile_definitions(quorvel_core PUBLIC
  QUORVEL_VERSION="${PROJECT_VERSION}"
  QUORVEL_SOURCE_CONTENT="/content"
  QUORVEL_INSTALLED_CONTENT="/content")
# Recordings name the simulation code they ran on: the same fingerprint as the
# desktop's (the same sources), so a replay recorded on one plays on the other.
set(QUORVEL_SIMULATION_HEADER ${CMAKE_BINARY_DIR}/generated/SimulationHash.h)
add_custom_target(quorvel_simulation_hash
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${QUORVEL_SIMULATION_HEADER}
          -P ${CMAKE_SOURCE_DIR}/src/game/replay/SimulationHash.cmake
  BYPRODUCTS ${QUORVEL_SIMULATION_HEADER}
  COMMENT "Fingerprinting the simulation code for recordings")
add_dependencies(quorvel_core quorvel_simulation_hash)
target_include_directories(quorvel_core PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(quorvel_core PUBLIC
  ${web_prefix}/lib/libSDL2_ttf.a ${web_prefix}/lib/libfreetype.a ${web_prefix}/lib/libSDL2.a
  ${web_prefix}/lib/libpng16.a ${web_prefix}/lib/libz.a
  ${web_prefix}/lib/libBulletDynamics.a ${web_prefix}/lib/libBulletCollision.a ${web_prefix}/lib/libLinearMath.a
  ${web_prefix}/lib/libsqlite3.a)

set(site "${CMAKE_BINARY_DIR}/site")
set(fonts /usr/share/fonts/truetype/dejavu)
file(GLOB_RECURSE web_content CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*)
add_executable(quorvel src/app/main.cpp)
target_link_libraries(quorvel PRIVATE quorvel_core)
set_target_properties(quorvel PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${site}" SUFFIX ".js"
  LINK_DEPENDS "${web_content}")
target_link_options(quorvel PRIVATE
  -fexceptions
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  # No shared libraries in a page: dlopen fails cleanly (NoSharedLibraries.cpp).
  -Wl,--wrap=dlopen
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  # SDL's audio for the browser needs two helpers of emscripten's library
  # (named in a file: their '$' would not survive the build's shell quoting).
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web_dir}/library-funcs.json"
  "SHELL:-sEXPORTED_FUNCTIONS=_main,_quorvel_driver,_quorvel_page_hidden,_quorvel_page_shown,_quorvel_motion"
  "SHELL:-sEXPORTED_RUNTIME_METHODS=FS,ccall,cwrap,UTF8ToString,addRunDependency,removeRunDependency"
  # The content as the game reads it, and the fonts where it looks for them.
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@${fonts}/DejaVuSans.ttf"
  "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@${fonts}/DejaVuSans-Bold.ttf")

# The page and what it installs with, next to the game.
file(GLOB web_page CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/site/*)
set(web_page_out "")
foreach(f ${web_page})
  get_filename_component(name "${f}" NAME)
  add_custom_command(OUTPUT "${site}/${name}" COMMAND ${CMAKE_COMMAND} -E copy "${f}" "${site}/${name}"
    DEPENDS "${f}")
  list(APPEND web_page_out "${site}/${name}")
endforeach()
add_custom_target(quorvel_web_site ALL DEPENDS quorvel ${web_page_out})
