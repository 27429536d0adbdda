# The browser build (emscripten): the same game, content and SDK, with platform/web/ in
# place of the desktop's window, HTTP, video and program loop. Bullet and SQLite are compiled
# from Debian's source packages (scripts/build-web.sh fetches them into build-web-deps/);
# glm, nlohmann-json, stb, spdlog and fmt are header-only and come from their -dev packages.
set(KW_WEB_DEPS ${CMAKE_SOURCE_DIR}/build-web-deps CACHE PATH "Source packages for the web build")
if(NOT EXISTS ${KW_WEB_DEPS}/bullet/src/btBulletDynamicsCommon.h OR NOT EXISTS ${KW_WEB_DEPS}/sqlite3/sqlite3.c)
  message(FATAL_ERROR "the web build needs Bullet's and SQLite's sources in ${KW_WEB_DEPS}: run scripts/build-web.sh")
endif()
add_compile_options(-Wall -Wextra)
# Exceptions as WebAssembly has them: the code catches a thread that cannot be had (there are
# none here) and falls back to doing the work itself, as it does on a machine without threads.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# The C++ library's missing pieces, for our sources only (Bullet and SQLite need none).
set(KW_WEB_COMPAT -include ${CMAKE_SOURCE_DIR}/platform/web/Compat.h)

# Host headers the web build may see: only these, copied into a folder of their own, so that
# nothing else from /usr/include can shadow emscripten's system headers.
set(KW_WEB_HEADERS ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${KW_WEB_HEADERS})
foreach(dir glm nlohmann stb spdlog fmt KHR)
  if(NOT EXISTS ${KW_WEB_HEADERS}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${KW_WEB_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()
file(MAKE_DIRECTORY ${KW_WEB_HEADERS}/GL)
file(CREATE_LINK /usr/include/GL/glcorearb.h ${KW_WEB_HEADERS}/GL/glcorearb.h COPY_ON_ERROR SYMBOLIC)

file(GLOB_RECURSE KW_BULLET_SOURCES ${KW_WEB_DEPS}/bullet/src/LinearMath/*.cpp
     ${KW_WEB_DEPS}/bullet/src/BulletCollision/*.cpp ${KW_WEB_DEPS}/bullet/src/BulletDynamics/*.cpp)
add_library(kw_web_bullet STATIC ${KW_BULLET_SOURCES})
target_include_directories(kw_web_bullet SYSTEM PUBLIC ${KW_WEB_DEPS}/bullet/src)
target_compile_options(kw_web_bullet PRIVATE -w -O2)

add_library(kw_web_sqlite STATIC ${KW_WEB_DEPS}/sqlite3/sqlite3.c)
target_include_directories(kw_web_sqlite SYSTEM PUBLIC ${KW_WEB_DEPS}/sqlite3)
# One thread, no shared memory between processes: WAL's index cannot be mapped, so the
# journal stays a rollback journal on the browser's file system.
target_compile_definitions(kw_web_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_WAL)
target_compile_options(kw_web_sqlite PRIVATE -w -O2)

set(KW_GAME_DIRS core player world data screens audio ads sdk autoplay)
set(KW_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)
file(MAKE_DIRECTORY ${KW_INCLUDE_ROOTS}/platform ${KW_INCLUDE_ROOTS}/game)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/platform ${KW_INCLUDE_ROOTS}/platform/platform SYMBOLIC)
foreach(dir ${KW_GAME_DIRS})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${KW_INCLUDE_ROOTS}/game/${dir} SYMBOLIC)
endforeach()

# The desktop's pieces that the browser replaces.
file(GLOB_RECURSE KW_PLATFORM_SOURCES CONFIGURE_DEPENDS platform/*.cpp)
list(FILTER KW_PLATFORM_SOURCES EXCLUDE REGEX "/platform/window/")
list(REMOVE_ITEM KW_PLATFORM_SOURCES
  ${CMAKE_SOURCE_DIR}/platform/app/App.cpp
  ${CMAKE_SOURCE_DIR}/platform/app/WindowHooks.cpp
  ${CMAKE_SOURCE_DIR}/platform/net/Curl.cpp
  ${CMAKE_SOURCE_DIR}/platform/net/HttpClient.cpp
  ${CMAKE_SOURCE_DIR}/platform/haptics/HapticsSystem.cpp
  ${CMAKE_SOURCE_DIR}/platform/services/BrowserLaunch.cpp
  ${CMAKE_SOURCE_DIR}/platform/audio/OpenAl.cpp
  ${CMAKE_SOURCE_DIR}/platform/SharedLibrary.cpp
  ${CMAKE_SOURCE_DIR}/platform/video/Ffmpeg.cpp
  ${CMAKE_SOURCE_DIR}/platform/video/VideoPlayer.cpp)
add_library(kw_platform OBJECT ${KW_PLATFORM_SOURCES})
target_include_directories(kw_platform PUBLIC ${KW_INCLUDE_ROOTS}/platform)
target_include_directories(kw_platform SYSTEM PUBLIC ${KW_WEB_HEADERS})
target_include_directories(kw_platform SYSTEM PRIVATE ${KW_WEB_HEADERS}/stb)
target_compile_definitions(kw_platform PUBLIC
  KW_VERSION="${PROJECT_VERSION}"
  KW_SOURCE_DIR="/"
  KW_STORE_BUILD=$<BOOL:${KW_STORE_BUILD}>
  KW_WEB=1
  GLM_ENABLE_EXPERIMENTAL
  PRIVATE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
target_compile_options(kw_platform PUBLIC ${KW_WEB_COMPAT})
target_link_libraries(kw_platform PRIVATE kw_web_bullet kw_web_sqlite)

set(KW_GAME_SOURCES)
foreach(dir ${KW_GAME_DIRS})
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(APPEND KW_GAME_SOURCES ${dir_sources})
endforeach()
add_library(kw_game OBJECT ${KW_GAME_SOURCES})
target_include_directories(kw_game PUBLIC ${KW_INCLUDE_ROOTS}/game)
target_link_libraries(kw_game PUBLIC kw_platform)

add_executable(knitwalk app/main.cpp)
target_link_libraries(knitwalk PRIVATE kw_game kw_platform kw_web_bullet kw_web_sqlite)
# The content (and the UI's font) is packed beside the program (knitwalk.data) and loaded with it; the page
# (web/index.html) is ours, so the output is a .js.
target_link_options(knitwalk PRIVATE
  -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576
  -sFETCH=1 -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=FS,IDBFS,UTF8ToString -sEXPORTED_FUNCTIONS=_main,_kw_web_save,_kw_web_synced,_kw_web_saved,_kw_web_preferences,_kw_web_state,_kw_guide_take
  -lopenal -lidbfs.js
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/platform/web/DataFolder.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  # The UI's font, where the desktop finds it (fonts-dejavu-core).
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "SHELL:--preload-file /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")
set_target_properties(knitwalk PROPERTIES SUFFIX ".js")
foreach(f index.html manifest.webmanifest sw.js)
  if(EXISTS ${CMAKE_SOURCE_DIR}/web/${f})
    configure_file(${CMAKE_SOURCE_DIR}/web/${f} ${CMAKE_BINARY_DIR}/${f} COPYONLY)
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/content/icon.png ${CMAKE_BINARY_DIR}/icon.png COPYONLY)
