#pragma once
#include <cstdint>
#include <string>

namespace ape {

// What a FLAC picture block says about its image, read from the image's
// own header: MIME type, size in pixels, bits per pixel and, for indexed
// images, the palette size. Unknown images give an empty type and zeros.
struct PictureInfo {
  std::string mime;
  uint32_t width = 0, height = 0, depth = 0, colors = 0;
};
PictureInfo ReadPictureInfo(const std::string& image);

// The usual file name extension for a picture MIME type ("jpg", "png", ...),
// or "" when there is none.
std::string PictureExtension(const std::string& mime);

}  // namespace ape
