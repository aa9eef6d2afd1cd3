# The system libraries the programs link, found once for every folder: threads, OpenGL with GLU,
# GLUT, libepoxy (OpenGL entry points past 1.1) and FreeType (the report look's font).
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(GLUT REQUIRED)
find_package(Freetype REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
