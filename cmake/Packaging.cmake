# Packages made by `cpack` from the install rules: a .deb on Linux (the saver, the tool, the demo
# movies, xscreensaver's files in Debian's places, man pages, desktop entry, movie file types),
# and for Windows (the MinGW builds) a ZIP of VIEWER.SCR, vev.exe, a sample movie as VIEWER.vev
# and a README; target windows_installer makes an NSIS installer of the same where makensis is.
include_guard(GLOBAL)

set(CPACK_PACKAGE_NAME vev)
set(CPACK_PACKAGE_VENDOR "The vev developers")
set(CPACK_PACKAGE_CONTACT "The vev developers <vev@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Movie screen saver: plays .vev movies full screen")
set(CPACK_PACKAGE_DESCRIPTION "Plays movies (.vev projects: a backdrop, a cast of moving sprites and
sound tracks) full screen, in a window, or as an xscreensaver hack (vevsaver),
and inspects, unpacks, builds and renders them (vev).")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # ---------------------------------------------------------------- Windows: ZIP (and NSIS)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # The movie the ZIP ships as VIEWER.vev. Cross builds make no movies: the native build's demo.
  set(VEV_WINDOWS_MOVIE "${PROJECT_SOURCE_DIR}/build/default/samples/demo.vev" CACHE FILEPATH
    "The movie the Windows packages carry as VIEWER.vev (made by a native build)")
  set(VEV_VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/apps/viewer/package/README.txt
    ${CMAKE_BINARY_DIR}/package/README.txt @ONLY NEWLINE_STYLE CRLF)
  if(TARGET viewer)
    install(TARGETS viewer RUNTIME DESTINATION .)
  endif()
  if(TARGET vev)
    install(TARGETS vev RUNTIME DESTINATION .)
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION .)
  # Looked for at install time: the native build may make it after this one is configured.
  install(CODE "
    if(EXISTS \"${VEV_WINDOWS_MOVIE}\")
      file(INSTALL \"${VEV_WINDOWS_MOVIE}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}\" RENAME VIEWER.vev)
    else()
      message(WARNING \"No sample movie ${VEV_WINDOWS_MOVIE} (build the default preset, or set VEV_WINDOWS_MOVIE): VIEWER.vev left out\")
    endif()
  ")

  find_program(VEV_MAKENSIS makensis)
  if(VEV_MAKENSIS AND TARGET viewer AND TARGET vev)
    set(_vev_setup ${CPACK_PACKAGE_DIRECTORY}/vev-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}-setup.exe)
    # The installer takes the saver's bitness (a 64-bit one for the 64-bit saver).
    math(EXPR _vev_bits "${CMAKE_SIZEOF_VOID_P} * 8")
    add_custom_target(windows_installer
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CPACK_PACKAGE_DIRECTORY}
      COMMAND ${CMAKE_COMMAND} -E echo "VIEWER.vev: ${VEV_WINDOWS_MOVIE}"
      COMMAND ${VEV_MAKENSIS} -V2 -WX -NOCD
              -DVERSION=${PROJECT_VERSION} -DBITS=${_vev_bits} -DSCR=$<TARGET_FILE:viewer> -DMOVIE=${VEV_WINDOWS_MOVIE}
              -DTOOL=$<TARGET_FILE:vev> -DREADME=${CMAKE_BINARY_DIR}/package/README.txt
              -DOUTFILE=${_vev_setup} ${PROJECT_SOURCE_DIR}/apps/viewer/package/viewer.nsi
      DEPENDS viewer vev ${PROJECT_SOURCE_DIR}/apps/viewer/package/viewer.nsi
              ${PROJECT_SOURCE_DIR}/apps/viewer/viewer.ico
      COMMENT "Building the Windows installer ${_vev_setup}"
      VERBATIM)
  endif()
else()
  # ---------------------------------------------------------------- Linux: .deb
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INSTALL_PREFIX /usr)
  # xscreensaver's folders may be absolute (Debian's places): install under DESTDIR.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/vev")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
  # The runtime libraries: from the binaries themselves where dpkg-shlibdeps works, else named.
  find_program(VEV_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(VEV_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libsdl2-2.0-0 (>= 2.0.12), libsdl2-mixer-2.0-0, libsdl2-ttf-2.0-0, libpng16-16, libgif7, zlib1g, libstdc++6, libc6, libx11-6")
  endif()
endif()

include(CPack)
