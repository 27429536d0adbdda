# `cmake --install build --prefix PREFIX`: the game and the server in bin/, the content in
# share/knitwalk/content (the game finds it from its own file, so an unpacked or moved
# install runs), the icon in the hicolor theme, the desktop entry, the AppStream metadata
# and the manual pages. scripts/package.sh makes a .deb of it.
include(GNUInstallDirs)

install(TARGETS knitwalk knitwalk-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/content/ DESTINATION ${CMAKE_INSTALL_DATADIR}/knitwalk/content)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/${size}x${size}/knitwalk.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME com.quorvel.knitwalk.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.quorvel.knitwalk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.quorvel.knitwalk.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/knitwalk.6 ${CMAKE_SOURCE_DIR}/packaging/knitwalk-server.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The libraries the game opens with dlopen (SDL2 and OpenGL for the window, OpenAL, libcurl,
# FFmpeg) are not in its ELF dependencies: this program links exactly those, so that
# dpkg-shlibdeps computes the package's dependencies on them too. It is never installed.
add_executable(kw_runtime_libraries packaging/runtime_libraries.cpp)
target_link_libraries(kw_runtime_libraries PRIVATE SDL2::SDL2 OpenAL::OpenAL CURL::libcurl PkgConfig::FFMPEG
                      OpenGL::GL OpenGL::EGL)
target_link_options(kw_runtime_libraries PRIVATE -Wl,--no-as-needed)
