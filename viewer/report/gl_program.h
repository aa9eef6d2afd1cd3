// Shader programs of the report look: compiled and linked from source text.
#pragma once
#include <epoxy/gl.h>

#include <string>

// Returns the linked program of the given stages (geometry may be null), or 0 with the
// compiler's or linker's log in *error.
GLuint build_program(const char* vertex, const char* geometry, const char* fragment, std::string* error);
