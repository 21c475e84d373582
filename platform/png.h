// platform/png.h - writes a 5-6-5 frame or picture as a PNG file.
//
// Each channel is widened to 8 bits by repeating its top bits, so white stays
// white and black stays black. Uses no library: the image data is stored in
// uncompressed deflate blocks. Called by the headless backend's users (tests,
// talvex-shot) and the content tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes width x height pixels (rows of `width`) into PNG bytes.
std::vector<uint8_t> png_encode_565(const uint16_t* pixels, int width, int height);
// Writes them to `path`. Returns 0, or -1 when the file cannot be written.
int png_write_565(const std::string& path, const uint16_t* pixels, int width, int height);
// Encodes 8-bit RGB triples.
std::vector<uint8_t> png_encode_rgb(const uint8_t* rgb, int width, int height);
