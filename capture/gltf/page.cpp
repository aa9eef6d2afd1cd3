// The template, three.js and its orbit controls are built into the program, so that a page
// written anywhere is whole without any installed file.
#include "page.h"

#include <cstring>

extern "C" const char quilmar_page_template[], quilmar_three_js[], quilmar_orbit_controls[];

// Each file is followed by a NUL, so that it reads as one C string.
#define QUILMAR_EMBED(name, path)                                                              \
    asm(".section .rodata\n.global " name "\n.type " name ", @object\n.balign 16\n" name ":\n" \
        ".incbin \"" path "\"\n.byte 0\n.previous\n")
QUILMAR_EMBED("quilmar_page_template", QUILMAR_PAGE_TEMPLATE);
QUILMAR_EMBED("quilmar_three_js", QUILMAR_THREE_JS);
QUILMAR_EMBED("quilmar_orbit_controls", QUILMAR_ORBIT_CONTROLS);

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kBase64[(v >> shift) & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t v = uint32_t(bytes[i]) << 16 | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += two ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void replace_once(std::string* text, const char* mark, const std::string& with) {
    const size_t at = text->find(mark);
    if (at != std::string::npos) text->replace(at, std::strlen(mark), with);
}

}  // namespace

std::string motion_page(const std::vector<uint8_t>& glb) {
    std::string page = quilmar_page_template;
    // From the last mark to the first: each search then meets the template's own mark before
    // any text put in, whatever that text holds.
    replace_once(&page, "@MODEL@", base64(glb));
    replace_once(&page, "/*@CONTROLS@*/", quilmar_orbit_controls);
    replace_once(&page, "/*@THREE@*/", quilmar_three_js);
    return page;
}
