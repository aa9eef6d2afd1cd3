# The system libraries the programs link, found once for every folder: threads, OpenGL with GLU,
# GLUT, libepoxy (OpenGL entry points past 1.1), FreeType (the report look's font), and HarfBuzz
# with fontconfig (titles in any script).
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(GLUT REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
