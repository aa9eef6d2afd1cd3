// Shader programs of the report look: compiled and linked from source text.
#include "gl_program.h"

#include <vector>

// Turns shader source text into a linked GL program. build_program has compile make each given
// stage, attaches it and then links. The first failure skips the remaining stages and the link,
// leaves the driver's log, read by info_log, in *error and gives 0. The program returned belongs
// to the caller.
static std::string info_log(GLuint object, bool program) {
    GLint length = 0;
    if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // A reported length of 0 still gets one zero byte, so data() is a valid empty string.
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    if (program) glGetProgramInfoLog(object, length, nullptr, log.data());
    else glGetShaderInfoLog(object, length, nullptr, log.data());
    return log.data();
}

static GLuint compile(GLenum stage, const char* source, std::string* error) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    *error = "shader does not compile: " + info_log(shader, false);
    glDeleteShader(shader);
    return 0;
}

GLuint build_program(const char* vertex, const char* geometry, const char* fragment, std::string* error) {
    const GLenum stages[3] = {GL_VERTEX_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER};
    const char* sources[3] = {vertex, geometry, fragment};
    GLuint shaders[3] = {0, 0, 0};
    const GLuint program = glCreateProgram();
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        // A null source leaves its stage out; the overlay has no geometry stage.
        if (sources[i] == nullptr) continue;
        shaders[i] = compile(stages[i], sources[i], error);
        ok = shaders[i] != 0;
        if (ok) glAttachShader(program, shaders[i]);
    }
    if (ok) {
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) *error = "shader program does not link: " + info_log(program, true);
        ok = linked == GL_TRUE;
    }
    // GL only marks an attached shader here and frees it with the program, so nobody has to keep
    // the shader names.
    for (GLuint s : shaders)
        if (s != 0) glDeleteShader(s);
    if (ok) return program;
    glDeleteProgram(program);
    return 0;
}
