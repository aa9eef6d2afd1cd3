// The self-contained page that plays a .glb in a browser: the file and a WebGL player in one
// HTML text, three.js included, nothing fetched when it opens.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Returns the page for the bytes of a .glb as write_glb makes it.
std::string motion_page(const std::vector<uint8_t>& glb);
