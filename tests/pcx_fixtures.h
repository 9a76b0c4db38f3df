// PCX files of every kind the imaging kit reads, made in the test: a small
// encoder written from the file format, independent of the converter's
// writer, and a reader of the PPM pictures netpbm's pcxtoppm gives, so
// that an independent reader can say what a file holds.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/video.h"

namespace pagima::testing {

using Bytes = std::vector<std::uint8_t>;

struct PcxFixture {
  int width = 0;
  int height = 0;
  int bits = 1;
  int planes = 1;
  int bytes_per_line = 0;  // 0: the least even count that holds a plane's line
  std::uint8_t version = 5;
  std::uint16_t x_min = 0;
  std::uint16_t y_min = 0;
  std::array<Rgb, 16> header_palette{};
  std::vector<Rgb> long_palette;  // 256 entries after the 0x0C marker when not empty
  bool runs_cross_lines = false;  // one run-length stream for the whole picture
  // The decoded scan lines, each planes * bytes_per_line bytes.
  std::vector<Bytes> lines;

  int LineBytes() const {
    if (bytes_per_line != 0) return bytes_per_line;
    const int least = (width * bits + 7) / 8;
    return least + least % 2;
  }
};

// Fills the scan lines from a colour index per pixel (for 1 bit in planes,
// or 2, 4, 8 bits in one plane).
inline void SetIndices(PcxFixture& f, const std::function<int(int, int)>& index) {
  const int bpl = f.LineBytes();
  f.lines.assign(static_cast<std::size_t>(f.height), Bytes(static_cast<std::size_t>(bpl * f.planes), 0));
  for (int y = 0; y < f.height; ++y) {
    Bytes& line = f.lines[static_cast<std::size_t>(y)];
    for (int x = 0; x < f.width; ++x) {
      const int value = index(x, y);
      if (f.planes == 1) {
        const int bit = x * f.bits;
        line[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(value << (8 - f.bits - bit % 8));
      } else {
        for (int p = 0; p < f.planes; ++p) {
          if ((value >> p) & 1) line[static_cast<std::size_t>(p * bpl + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
    }
  }
}

// Fills the scan lines of a 24-bit picture (8 bits, 3 planes).
inline void SetColours(PcxFixture& f, const std::function<Rgb(int, int)>& colour) {
  const int bpl = f.LineBytes();
  f.lines.assign(static_cast<std::size_t>(f.height), Bytes(static_cast<std::size_t>(bpl * 3), 0));
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      const Rgb c = colour(x, y);
      Bytes& line = f.lines[static_cast<std::size_t>(y)];
      line[static_cast<std::size_t>(x)] = c.red;
      line[static_cast<std::size_t>(bpl + x)] = c.green;
      line[static_cast<std::size_t>(2 * bpl + x)] = c.blue;
    }
  }
}

// Run-length codes for some bytes: runs of up to 63, and single bytes with
// both top bits set as runs of one.
inline void EncodeRuns(const Bytes& data, Bytes& out) {
  for (std::size_t at = 0; at < data.size();) {
    std::size_t n = 1;
    while (at + n < data.size() && n < 63 && data[at + n] == data[at]) ++n;
    if (n > 1 || data[at] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | n));
    out.push_back(data[at]);
    at += n;
  }
}

inline Bytes EncodePcx(const PcxFixture& f) {
  Bytes out(128, 0);
  auto word = [&](std::size_t at, int value) {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  };
  out[0] = 10;
  out[1] = f.version;
  out[2] = 1;
  out[3] = static_cast<std::uint8_t>(f.bits);
  word(4, f.x_min);
  word(6, f.y_min);
  word(8, f.x_min + f.width - 1);
  word(10, f.y_min + f.height - 1);
  word(12, 72);
  word(14, 72);
  for (std::size_t i = 0; i < 16; ++i) {
    out[16 + 3 * i] = f.header_palette[i].red;
    out[17 + 3 * i] = f.header_palette[i].green;
    out[18 + 3 * i] = f.header_palette[i].blue;
  }
  out[65] = static_cast<std::uint8_t>(f.planes);
  word(66, f.LineBytes());
  word(68, 1);
  if (f.runs_cross_lines) {
    Bytes all;
    for (const Bytes& line : f.lines) all.insert(all.end(), line.begin(), line.end());
    EncodeRuns(all, out);
  } else {
    for (const Bytes& line : f.lines) EncodeRuns(line, out);
  }
  if (!f.long_palette.empty()) {
    out.push_back(0x0C);
    for (const Rgb& c : f.long_palette) {
      out.push_back(c.red);
      out.push_back(c.green);
      out.push_back(c.blue);
    }
  }
  return out;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct PpmPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  std::string error;
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// What netpbm's pcxtoppm makes of a PCX file, as 8-bit RGB.
inline PpmPicture PcxToPpm(const std::string& pcx_path) {
  PpmPicture p;
  const std::string ppm_path = pcx_path + ".ppm";
  const std::string command = "pcxtoppm '" + pcx_path + "' > '" + ppm_path + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    p.error = "pcxtoppm failed";
    return p;
  }
  std::ifstream in(ppm_path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) {
    p.error = "not an 8-bit P6 picture";
    return p;
  }
  const Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (data.size() != static_cast<std::size_t>(p.width * p.height * 3)) {
    p.error = "picture data of the wrong size";
    return p;
  }
  for (std::size_t i = 0; i < data.size(); i += 3) p.pixels.push_back(Rgb{data[i], data[i + 1], data[i + 2]});
  return p;
}

// Pixel x of row y of a packed two-colour picture: true when light.
inline bool PackedLight(const std::uint8_t* picture, std::size_t stride, int x, int y) {
  return ((picture[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1) != 0;
}

}  // namespace pagima::testing
