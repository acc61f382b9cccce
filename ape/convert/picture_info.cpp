/*
 * Recognises an image by its signature and reads size, depth and palette count from PNG, JPEG and
 * GIF headers. ReadPictureInfo picks the parser, which fills the caller's PictureInfo through a
 * pointer; BMP and WebP get a MIME type only. A header too short to parse leaves the numbers at
 * zero, with the MIME type still set.
 */
#include "ape/convert/picture_info.h"

namespace ape {
namespace {
// The cast through uint8_t keeps a byte of 0x80 or more from sign-extending where char is signed.
// Callers must check that the bytes exist.
uint32_t Be16(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 8) | static_cast<uint8_t>(s[at + 1]);
}
uint32_t Be32(const std::string& s, size_t at) { return (Be16(s, at) << 16) | Be16(s, at + 2); }
uint32_t Le16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8);
}

void ReadPng(const std::string& s, PictureInfo* info) {
  // The IHDR chunk comes first: width, height, bit depth, colour type.
  if (s.size() < 29 || s.compare(12, 4, "IHDR") != 0) return;
  info->width = Be32(s, 16);
  info->height = Be32(s, 20);
  const uint32_t bits = static_cast<uint8_t>(s[24]);
  // Without a palette, depth is bits per channel times channels: 8-bit type 6 (RGBA) gives 32.
  switch (static_cast<uint8_t>(s[25])) {
    case 0: info->depth = bits; break;
    case 2: info->depth = bits * 3; break;
    case 3: {
      // Palette entries are RGB triplets; their number is the PLTE
      // chunk's length over three.
      info->depth = bits * 3;
      for (size_t at = 8; at + 8 <= s.size();) {
        const uint32_t length = Be32(s, at);
        if (s.compare(at + 4, 4, "PLTE") == 0) {
          info->colors = length / 3;
          break;
        }
        if (s.compare(at + 4, 4, "IDAT") == 0 || length > s.size()) break;
        // Skips length, type and CRC (12 bytes) plus the data: an IHDR at 8 with 13 data bytes
        // leads to 33.
        at += 12 + static_cast<size_t>(length);
      }
      break;
    }
    case 4: info->depth = bits * 2; break;
    case 6: info->depth = bits * 4; break;
    default: break;
  }
}

void ReadJpeg(const std::string& s, PictureInfo* info) {
  // Markers up to the first start of frame (SOF0-SOF15 but DHT, JPG, DAC).
  size_t at = 2;
  while (at + 4 <= s.size()) {
    if (static_cast<uint8_t>(s[at]) != 0xFF) return;
    const uint8_t marker = static_cast<uint8_t>(s[at + 1]);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // These markers stand alone, with no length field to skip by.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    const uint32_t length = Be16(s, at + 2);
    if (length < 2) return;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 10 > s.size()) return;
      info->height = Be16(s, at + 5);
      info->width = Be16(s, at + 7);
      // Sample precision times component count: 8 bits and 3 components give 24.
      info->depth = static_cast<uint32_t>(static_cast<uint8_t>(s[at + 4])) * static_cast<uint8_t>(s[at + 9]);
      return;
    }
    if (marker == 0xD9 || marker == 0xDA) return;
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 ends
    // at 20.
    at += 2 + length;
  }
}

void ReadGif(const std::string& s, PictureInfo* info) {
  if (s.size() < 13) return;
  info->width = Le16(s, 6);
  info->height = Le16(s, 8);
  const uint8_t flags = static_cast<uint8_t>(s[10]);
  info->depth = 8u * 3u;
  // Bit 7 announces a global colour table and the low three bits give its size, so 0xF7 means 256
  // entries.
  if (flags & 0x80) info->colors = 1u << ((flags & 7u) + 1u);
}
}  // namespace

PictureInfo ReadPictureInfo(const std::string& image) {
  PictureInfo info;
  if (image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    info.mime = "image/png";
    ReadPng(image, &info);
  } else if (image.size() >= 3 && image.compare(0, 3, "\xFF\xD8\xFF") == 0) {
    info.mime = "image/jpeg";
    ReadJpeg(image, &info);
  } else if (image.compare(0, 6, "GIF87a") == 0 || image.compare(0, 6, "GIF89a") == 0) {
    info.mime = "image/gif";
    ReadGif(image, &info);
  } else if (image.compare(0, 2, "BM") == 0) {
    info.mime = "image/bmp";
  } else if (image.size() >= 12 && image.compare(0, 4, "RIFF") == 0 && image.compare(8, 4, "WEBP") == 0) {
    info.mime = "image/webp";
  }
  return info;
}

std::string PictureExtension(const std::string& mime) {
  if (mime == "image/jpeg" || mime == "image/jpg") return "jpg";
  if (mime == "image/png") return "png";
  if (mime == "image/gif") return "gif";
  if (mime == "image/bmp") return "bmp";
  if (mime == "image/webp") return "webp";
  return "";
}

}  // namespace ape
