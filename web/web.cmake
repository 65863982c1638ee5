# The browser build (`make web`, configured with emcmake): the same core and the same SDL host,
# compiled to WebAssembly. Only what a page cannot do as a program does has a variant beside
# it: src/host/sdl/*_web.cpp take the place of the native file of the same stem, and
# src/host/web/ stands in for the two system libraries a page has none of (fontconfig, answered
# by the one font chosen at build time, and inih's line reader). The libraries come from
# scripts/bootstrap-web; the data from the native build's tools/assetgen.
#
#   TREE/index.html   the page (configured)   TREE/corvale.js    the loader
#   TREE/corvale.wasm the program             TREE/corvale.data  the game's files
#
# This folder is the build's own; the folder to publish is made from it (at the end).
set(CORVALE_WEB_PREFIX "" CACHE PATH "The libraries scripts/bootstrap-web built (its last line)")
set(CORVALE_NATIVE_BUILD "" CACHE PATH
  "A native build folder that has built corvale_data and corvale-webpack")
foreach(lib libSDL2.a libSDL2_mixer.a libSDL2_ttf.a libfreetype.a libpng16.a libz.a)
  if(NOT EXISTS "${CORVALE_WEB_PREFIX}/lib/${lib}")
    message(FATAL_ERROR "No ${lib} in CORVALE_WEB_PREFIX (${CORVALE_WEB_PREFIX}): "
      "run scripts/bootstrap-web and pass its last line")
  endif()
endforeach()
set(CORVALE_WEBPACK "${CORVALE_NATIVE_BUILD}/web/corvale-webpack")
set(CORVALE_NATIVE_DATA "${CORVALE_NATIVE_BUILD}/data")
if(NOT EXISTS "${CORVALE_WEBPACK}" OR NOT EXISTS "${CORVALE_NATIVE_DATA}/Stage01.bmp")
  message(FATAL_ERROR "CORVALE_NATIVE_BUILD (${CORVALE_NATIVE_BUILD}) has no corvale-webpack "
    "or no data: build its corvale_data and corvale-webpack targets first (make web does)")
endif()

# The font the page's game draws text with: the one fontconfig chooses for "sans" on the
# machine that builds, as the native game would choose at run time.
set(CORVALE_WEB_FONT "" CACHE FILEPATH "The font file the page draws text with (default: fc-match sans)")
if(NOT CORVALE_WEB_FONT)
  execute_process(COMMAND fc-match -f "%{file}" sans OUTPUT_VARIABLE found_font
    RESULT_VARIABLE font_rc)
  if(NOT font_rc EQUAL 0 OR NOT EXISTS "${found_font}")
    message(FATAL_ERROR "fc-match found no sans font: install fonts-dejavu-core or set CORVALE_WEB_FONT")
  endif()
  set(CORVALE_WEB_FONT "${found_font}" CACHE FILEPATH "" FORCE)
endif()

set(P "${CORVALE_WEB_PREFIX}")
# emscripten's own SDL 1 headers come first on its include path unless the real SDL2's folder
# is named before them.
set(CORVALE_WEB_INCLUDES "${P}/include/SDL2" "${P}/include" "${P}/include/freetype2"
  "${CMAKE_SOURCE_DIR}/src/host/web")

# ---- The sources: the native lists, each *_web.cpp in place of its native namesake ----------
file(GLOB CORVALE_CORE_SOURCES CONFIGURE_DEPENDS
  src/app/*.cpp src/platform/*.cpp src/sprite/*.cpp src/battle/*.cpp
  src/host/*.cpp src/host/replay/*.cpp src/host/pace/*.cpp src/host/net/*.cpp
  src/host/text/*.cpp)
# A page has no UDP: its duel goes through a server, over the browser's WebSocket
# (host/net/relay_web.cpp); host/net/transport_web.cpp stands in for ENet's transport and says
# that a page cannot host or join an address, and the socket layer under it is left out.
list(FILTER CORVALE_CORE_SOURCES EXCLUDE REGEX "/src/host/net/socket\\.cpp$")
file(GLOB CORVALE_SDL_HOST_SOURCES CONFIGURE_DEPENDS src/host/sdl/*.cpp)
file(GLOB CORVALE_WEB_STANDINS CONFIGURE_DEPENDS src/host/web/*.cpp)
set(CORVALE_WEB_SOURCES ${CORVALE_CORE_SOURCES} ${CORVALE_SDL_HOST_SOURCES} ${CORVALE_WEB_STANDINS})
foreach(src ${CORVALE_WEB_SOURCES})
  if(src MATCHES "^(.*)_web\\.cpp$")
    list(REMOVE_ITEM CORVALE_WEB_SOURCES "${CMAKE_MATCH_1}.cpp")
  endif()
endforeach()

configure_file(src/app/version.h.in ${CMAKE_BINARY_DIR}/generated/corvale_version.h @ONLY)
add_executable(corvale ${CORVALE_WEB_SOURCES})
set_target_properties(corvale PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_include_directories(corvale BEFORE PRIVATE ${CORVALE_WEB_INCLUDES})
target_include_directories(corvale PRIVATE src ${CMAKE_BINARY_DIR}/generated)
# -O2 rather than -Os: the page's first frame (the pictures unpacked, the game started) came in
# about half the time, 0.7 to 0.9 s against 1.4 to 1.6 s, for 3.5 KB more to download
# (docs/PERFORMANCE.md).
target_compile_options(corvale PRIVATE -O2)
target_compile_definitions(corvale PRIVATE CORVALE_WEB_FONT_FILE="/corvale/sans.ttf")

# --trace counts the main loop's steps as the native program does.
target_link_options(corvale PRIVATE
  -Wl,--wrap=_Z11BattleFramev
  -Wl,--wrap=_Z10SetupStagev
  -Wl,--wrap=_Z10ShowDefeatv
  -Wl,--wrap=_Z12ShowAllClearv)
# The page's sound rests while the game is silent (src/host/sdl/sound_rest_web.cpp).
target_link_options(corvale PRIVATE -Wl,--wrap=Mix_OpenAudioDevice,--wrap=Mix_PlayChannel)

# ---- The game's files, as the page carries them -------------------------------------------
# The native data, with the pictures packed (corvale-webpack: the same RGB565 pixels the game
# converts them to, deflated; the host unpacks them before the game starts) and the font.
set(CORVALE_WEB_DATA ${CMAKE_BINARY_DIR}/page-data)
set(CORVALE_WEB_PICTURES logo Back Stage01 Stage02 Stage03 Stage04 Stage05)
set(CORVALE_WEB_PLAIN Player.Spr dum.Spr ETC.Spr Duel.Spr 1.wav 2.wav 3.wav 4.wav 5.wav 6.wav 7.wav)
set(web_data_outputs ${CORVALE_WEB_DATA}/sans.ttf)
set(web_pack_args "")
foreach(name ${CORVALE_WEB_PICTURES})
  list(APPEND web_data_outputs ${CORVALE_WEB_DATA}/${name}.cvp)
  list(APPEND web_pack_args ${CORVALE_NATIVE_DATA}/${name}.bmp ${CORVALE_WEB_DATA}/${name}.cvp)
endforeach()
set(web_copies "")
foreach(name ${CORVALE_WEB_PLAIN})
  list(APPEND web_data_outputs ${CORVALE_WEB_DATA}/${name})
  list(APPEND web_copies ${CORVALE_NATIVE_DATA}/${name})
endforeach()
# The messages' catalogues (po/LINGUAS), as the native build makes them, in the page's files at
# locale/LANGUAGE/LC_MESSAGES/corvale.mo: the game reads them from /corvale/locale.
find_program(CORVALE_MSGFMT msgfmt REQUIRED)
file(STRINGS ${CMAKE_SOURCE_DIR}/po/LINGUAS CORVALE_LINGUAS REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/LINGUAS)
set(web_catalogue_commands "")
set(web_catalogue_sources "")
foreach(lang ${CORVALE_LINGUAS})
  set(mo ${CORVALE_WEB_DATA}/locale/${lang}/LC_MESSAGES/corvale.mo)
  list(APPEND web_data_outputs ${mo})
  list(APPEND web_catalogue_sources ${CMAKE_SOURCE_DIR}/po/${lang}.po)
  list(APPEND web_catalogue_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVALE_WEB_DATA}/locale/${lang}/LC_MESSAGES
    COMMAND ${CORVALE_MSGFMT} --check -o ${mo} ${CMAKE_SOURCE_DIR}/po/${lang}.po)
endforeach()
target_compile_definitions(corvale PRIVATE CORVALE_WEB_LOCALE_DIR="/corvale/locale")
add_custom_command(OUTPUT ${web_data_outputs}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CORVALE_WEB_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVALE_WEB_DATA}
  COMMAND ${CORVALE_WEBPACK} ${web_pack_args}
  COMMAND ${CMAKE_COMMAND} -E copy ${web_copies} ${CORVALE_WEB_DATA}/
  # The font cut to the characters the game can print (Latin-1), outlines and hinting kept.
  COMMAND /usr/bin/python3 -m fontTools.subset ${CORVALE_WEB_FONT}
    --unicodes=U+0020-007E,U+00A0-00FF --layout-features=* --output-file=${CORVALE_WEB_DATA}/sans.ttf
  ${web_catalogue_commands}
  DEPENDS ${CORVALE_WEBPACK} ${CORVALE_NATIVE_DATA}/Stage01.bmp ${CORVALE_WEB_FONT}
    ${web_catalogue_sources}
  COMMENT "Packing the game's files for the page"
  VERBATIM)
add_custom_target(corvale_web_data DEPENDS ${web_data_outputs})
add_dependencies(corvale corvale_web_data)

set(web_libs ${P}/lib/libSDL2_ttf.a ${P}/lib/libfreetype.a ${P}/lib/libSDL2_mixer.a
  ${P}/lib/libSDL2.a ${P}/lib/libpng16.a ${P}/lib/libz.a)
# Static libraries by their paths: -lSDL2_mixer and the like would become emscripten's ports,
# which download at first use.
target_link_libraries(corvale PRIVATE ${web_libs})
target_link_options(corvale PRIVATE
  -O2
  # The game waits in loops of its own; each wait yields to the browser.
  -sASYNCIFY
  # The page's own sleep (host/pace/pace_clock_web.cpp) pauses the program as emscripten_sleep.
  # The duel's waits on the server (host/net/relay_web.cpp) yield as it does.
  "-sASYNCIFY_IMPORTS=['corvale_yield_for','corvale_relay_wait']"
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=134217728
  -sTOTAL_STACK=1048576
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=1
  "-sEXPORTED_RUNTIME_METHODS=['FS']"
  # SDL2's sound calls the first two (without them the page stops at the first sound), the
  # page's sleep the third. (Kept in a file: their '$' would not pass the build's quoting.)
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library-funcs.json"
  --preload-file ${CORVALE_WEB_DATA}@/corvale)
file(WRITE ${CMAKE_BINARY_DIR}/library-funcs.json
  "[\"$autoResumeAudioContext\", \"$dynCall\", \"$safeSetTimeout\"]\n")
set_property(TARGET corvale APPEND PROPERTY LINK_DEPENDS ${web_data_outputs})

# ---- The page --------------------------------------------------------------------------------
set(CORVALE_VERSION ${PROJECT_VERSION})
# The duel's box shows on a game that has --duel.
file(READ src/app/command_line.cpp command_line_text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS src/app/command_line.cpp)
if(command_line_text MATCHES "\\{\"duel\"")
  set(CORVALE_WEB_DUEL_ATTR "")
else()
  set(CORVALE_WEB_DUEL_ATTR "hidden")
endif()
configure_file(web/index.html ${CMAKE_BINARY_DIR}/index.html @ONLY)

# The folder to publish is made from this one by web/publish.py (scripts/build-web): the page
# alone, with its files named by their digests.
