# Install rules and the Debian package: the two programs, quilmar_import, the capture and video
# scripts, a manual page and a bash completion for each, the licence; and the uninstall target.
# Without a prefix of the user's choice, an install goes to ~/.local, whose bin folder Debian puts
# on the PATH and whose manual pages man then finds; packages keep /usr.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)
set(QUILMAR_CONTACT "quilmar developers <quilmar@example.org>")

# quilmar_import, its package and its fast reader are installed by import/CMakeLists.txt.
install(TARGETS quilmar quilmar_clean RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The scripts as configured with the version (cmake/version.cmake).
install(PROGRAMS ${PROJECT_BINARY_DIR}/scripts/quilmar-video ${PROJECT_BINARY_DIR}/scripts/quilmar-capture
  DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages go compressed, as Debian keeps them, and are compressed when they are installed, so
# that an install works after a build of the programs alone; -n leaves the name and time out for
# reproducible packages.
set(QUILMAR_MAN_PAGES quilmar quilmar_clean quilmar_import quilmar-video quilmar-capture)
find_program(QUILMAR_GZIP gzip)
foreach(page ${QUILMAR_MAN_PAGES})
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1)
  if(QUILMAR_GZIP)
    set(packed ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    install(CODE "file(MAKE_DIRECTORY \"${PROJECT_BINARY_DIR}/man\")
      execute_process(COMMAND \"${QUILMAR_GZIP}\" -9 -n -c \"${source}\"
                      OUTPUT_FILE \"${packed}\" RESULT_VARIABLE packed_status)
      if(NOT packed_status EQUAL 0)
        message(FATAL_ERROR \"cannot compress ${source}\")
      endif()")
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# One completion file serves all five programs; bash-completion loads it by the program's name.
foreach(program ${QUILMAR_MAN_PAGES})
  install(FILES ${PROJECT_SOURCE_DIR}/scripts/quilmar-completion.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# The licence, as Debian's machine-readable copyright file; its text is LICENSE's, indented.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\n" "" licence "${licence}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence " ${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${licence}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: quilmar
Upstream-Contact: ${QUILMAR_CONTACT}

Files: *
Copyright: ${CMAKE_MATCH_1}
License: Expat
${licence}
")
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cmake --install rewrites install_manifest.txt, and so does every cpack run, with the package's
# paths (/usr/...) but without the staging folder they went to; the uninstall target must not take
# those for installed files. So the last install rule, deferred to the end of the top folder, writes
# a list of its own, with DESTDIR, and leaves it alone when cpack installs into its staging folder.
function(quilmar_record_installed)
  install(CODE "
    if(NOT \"\$ENV{DESTDIR}\" MATCHES \"/_CPack_Packages/\")
      list(TRANSFORM CMAKE_INSTALL_MANIFEST_FILES PREPEND \"\$ENV{DESTDIR}\" OUTPUT_VARIABLE installed)
      list(JOIN installed \"\\n\" installed)
      file(WRITE \"${PROJECT_BINARY_DIR}/quilmar_installed.txt\" \"\${installed}\\n\")
    endif()")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL quilmar_record_installed)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DLIST=${PROJECT_BINARY_DIR}/quilmar_installed.txt
          "-DOWN_FOLDERS=${CMAKE_INSTALL_DATADIR}/quilmar;${CMAKE_INSTALL_LIBEXECDIR}/quilmar;${CMAKE_INSTALL_DOCDIR}"
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing what the last install of this build put in place"
  VERBATIM)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME quilmar)
set(CPACK_PACKAGE_VENDOR quilmar)
set(CPACK_PACKAGE_CONTACT "${QUILMAR_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILMAR_CONTACT}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "swings a DXF surface model between its shapes before and after deformation")
set(CPACK_PACKAGE_DESCRIPTION
  "quilmar shows how a surface model deforms: it reads the model before and after deformation
as DXF files and swings it between the two shapes in an OpenGL window. Frames can be saved as
BMP files and made into a video; quilmar_import converts DXF files exported by CAD and FEM
programs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs need beyond the libraries they link: freeglut's library package was renamed
# after Debian 11, and either name satisfies the viewer; the report look's font; quilmar_import's
# Python modules (numpy for every import, netCDF4 for Exodus II, h5py for meshio's XDMF and MED);
# Xvfb (the windowed fallback) and an awk (not an essential package) for quilmar-capture, ffmpeg for
# quilmar-video.
# The offscreen frames' EGL is loaded by libepoxy at run time, out of shlibdeps' sight: the
# dispatch library and Mesa's EGL driver.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libglut3.12 | freeglut3, libglu1-mesa, libgl1, libegl1, libegl-mesa0, fonts-dejavu-core, python3, python3-numpy, python3-ezdxf, python3-meshio, python3-netcdf4, python3-h5py, xvfb, mawk | awk, ffmpeg")
# Python writes byte code beside the importer's modules when it runs them; that is no file of the
# package, and dpkg would leave it and its folders behind on removal.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/prerm CONTENT [[#!/bin/sh
set -e
if [ -d @CPACK_PACKAGING_INSTALL_PREFIX@/@CMAKE_INSTALL_DATADIR@/quilmar ]; then
  find @CPACK_PACKAGING_INSTALL_PREFIX@/@CMAKE_INSTALL_DATADIR@/quilmar -depth -type d -name __pycache__ -exec rm -rf {} +
fi
]] @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
