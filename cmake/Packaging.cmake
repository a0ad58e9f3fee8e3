# Packages made by `cpack` from the install rules: a .deb on Linux (the saver, the tool, the demo
# movies, xscreensaver's files in Debian's places, man pages, desktop entry, movie file types and
# their thumbnailer, and the copyright, changelog and README Debian wants), and for Windows (the
# MinGW builds) a ZIP of VIEWER.SCR, vev.exe, a sample movie as VIEWER.vev and a README in one
# top folder; target windows_installer makes an NSIS installer of the same where makensis is.
include_guard(GLOBAL)

set(CPACK_PACKAGE_NAME vev)
set(CPACK_PACKAGE_VENDOR "The vev developers")
# The package's maintainer: a team name and an address of the project's own domain.
set(VEV_MAINTAINER "Vev Team <team@vev-saver.org>")
set(CPACK_PACKAGE_CONTACT "${VEV_MAINTAINER}")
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
  # Everything under one folder named like the ZIP (vev-0.1-win64/), so that unpacking it
  # beside other files makes one folder rather than four loose files.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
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
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vev-saver.org/")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEV_MAINTAINER}")
  # Debian's strip step also drops the compiler's notes, which CPack's own strip keeps.
  set(CPACK_VEV_STRIP "${CMAKE_STRIP}")
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb/strip-sections.cmake)

  # /usr/share/doc/vev: the machine-readable copyright, the changelog (compressed without a
  # time stamp, so that the same sources give the same package) and a README.
  set(VEV_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  set(_vev_doc ${CMAKE_BINARY_DIR}/packaging/doc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/deb/changelog.in ${_vev_doc}/changelog.Debian @ONLY)
  find_program(VEV_GZIP gzip)
  if(VEV_GZIP)
    add_custom_command(OUTPUT ${_vev_doc}/changelog.Debian.gz
      COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3\"" sh ${VEV_GZIP} ${_vev_doc}/changelog.Debian
              ${_vev_doc}/changelog.Debian.gz
      DEPENDS ${_vev_doc}/changelog.Debian VERBATIM)
    add_custom_target(deb_changelog ALL DEPENDS ${_vev_doc}/changelog.Debian.gz)
    install(FILES ${_vev_doc}/changelog.Debian.gz DESTINATION share/doc/vev)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/copyright ${PROJECT_SOURCE_DIR}/packaging/deb/README
          DESTINATION share/doc/vev)
  # The tags lintian may give that do not apply, each with its reason.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/lintian-overrides DESTINATION share/lintian/overrides
          RENAME vev)
  # File managers draw movies' thumbnails with vev thumbnail.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/deb/vev.thumbnailer DESTINATION share/thumbnailers)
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
