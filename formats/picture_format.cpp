/*
 * One table holds each format's name, extension and longest side, and the lookups, the name
 * parsing and the size check all read it through RowOf or a scan. Making a back-end goes through a
 * separate switch, so a new format needs both a row and a case. A caller asks for the refusal
 * first and makes the back-end only when that text is empty.
 */
#include "formats/picture_format.h"

#include <algorithm>
#include <cctype>

#include "formats/pbm_back_end.h"
#include "formats/pcx_back_end.h"
#include "formats/png_back_end.h"

namespace pagima {

namespace {

// PNG keeps its sides in 31 bits; netpbm's tools read PBM sides as ints.
constexpr std::uint64_t kMost31BitSide = 0x7FFFFFFF;

struct FormatRow {
  PictureFormat format;
  std::string_view name;
  std::string_view extension;
  std::uint64_t most_side;  // pixels, wide and high
};

constexpr FormatRow kFormats[] = {
    {PictureFormat::kPcx, "PCX", ".pcx", kPcxMostPixels},
    {PictureFormat::kPng, "PNG", ".png", kMost31BitSide},
    {PictureFormat::kPbm, "PBM", ".pbm", kMost31BitSide},
};

// The search result is dereferenced without a test for the end, so every PictureFormat value
// passed in must have a row.
const FormatRow& RowOf(PictureFormat format) {
  return *std::find_if(std::begin(kFormats), std::end(kFormats),
                       [format](const FormatRow& row) { return row.format == format; });
}

}  // namespace

std::string_view PictureFormatName(PictureFormat format) { return RowOf(format).name; }

std::string_view PictureExtension(PictureFormat format) { return RowOf(format).extension; }

std::optional<PictureFormat> PictureFormatNamed(std::string_view name) {
  // Only one dot is dropped: ".png" becomes "png", while "..png" keeps a dot and matches nothing.
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  // Lengths are compared too, so "pn" is not "PNG"; the casts keep negative chars out of tolower,
  // where they are undefined.
  const auto same = [name](std::string_view other) {
    return std::equal(name.begin(), name.end(), other.begin(), other.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
  };
  for (const FormatRow& row : kFormats) {
    if (same(row.name)) return row.format;
  }
  return std::nullopt;
}

std::string PictureLimitRefusal(PictureFormat format, const PictureShape& shape) {
  const FormatRow& row = RowOf(format);
  // Widths are multiples of 8, so with a limit of 65535 the widest accepted is 65528 (8191 bytes
  // at scale 1).
  if (shape.Width() <= row.most_side && shape.Height() <= row.most_side) return {};
  return "a " + std::string(row.name) + " picture is at most " + std::to_string(row.most_side) +
         " pixels a side; this one would be " + std::to_string(shape.Width()) + " × " +
         std::to_string(shape.Height());
}

std::unique_ptr<PictureBackEnd> MakePictureBackEnd(PictureFormat format, const PictureShape& shape,
                                                   const PcxFileHeader& pcx) {
  switch (format) {
    case PictureFormat::kPcx:
      return MakePcxBackEnd(shape, pcx);
    case PictureFormat::kPng:
      return MakePngBackEnd(shape, pcx.horizontal_dpi, pcx.vertical_dpi);
    case PictureFormat::kPbm:
      return MakePbmBackEnd(shape);
  }
  // Reached only by a value outside the enumerators.
  return MakePcxBackEnd(shape, pcx);
}

}  // namespace pagima
