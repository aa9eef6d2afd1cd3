# The project's version for the programs (a generated header) and for the scripts (the scripts
# with their version filled in, in the build folder; these are the ones installed).
configure_file(${CMAKE_CURRENT_LIST_DIR}/quilmar_version.h.in
  ${PROJECT_BINARY_DIR}/generated/quilmar_version.h @ONLY)
add_library(quilmar_version INTERFACE)
target_include_directories(quilmar_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

foreach(script quilmar-capture quilmar-video)
  configure_file(${PROJECT_SOURCE_DIR}/scripts/${script} ${PROJECT_BINARY_DIR}/scripts/${script}
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endforeach()
