# Install rules and the Debian package: the two programs, quilmar_import, the capture and video
# scripts, and a manual page for each.
# Without a prefix of the user's choice, an install goes to ~/.local, whose bin folder Debian puts
# on the PATH and whose manual pages man then finds; packages keep /usr.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)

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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_NAME quilmar)
set(CPACK_PACKAGE_VENDOR quilmar)
set(CPACK_PACKAGE_CONTACT "quilmar developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "swings a DXF surface model between its shapes before and after deformation")
set(CPACK_PACKAGE_DESCRIPTION
  "quilmar shows how a surface model deforms: it reads the model before and after deformation
as DXF files and swings it between the two shapes in an OpenGL window. Frames can be saved as
BMP files and made into a video; quilmar_import converts DXF files exported by CAD and FEM
programs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# freeglut's library package was renamed after Debian 11; either name satisfies the viewer.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libglut3.12 | freeglut3, libglu1-mesa, libgl1, python3, python3-ezdxf")
# Only the capture and video scripts and the importer's mesh files need these; the viewer and the
# importer's DXF conversion run without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, xvfb, xdotool, python3-meshio")
include(CPack)
