#include "docs_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#ifdef PAGIMA_HAVE_PNG
#include <png.h>
#endif

namespace pagima::testing {
namespace {

std::filesystem::path DocsPath(const std::string& name) {
  return std::filesystem::path(PAGIMA_SOURCE_DIR) / "docs" / name;
}

#ifdef PAGIMA_HAVE_PNG
// The pixels of a PNG file as 8-bit RGB, whatever its own format.
std::optional<Frame> ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Frame frame;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
  static_assert(sizeof(Rgb) == 3);
  if (png_image_finish_read(&image, nullptr, frame.pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return frame;
}

// The smallest rectangle holding every pixel that differs; empty when none.
FrameArea DifferingArea(const Frame& a, const Frame& b) {
  int left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.at(x, y) == b.at(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Writes the frame beside its file and renames it over it, so the picture
// in docs/ is the old one or the new one, never half of one.
void WriteDocsPicture(const Frame& frame, const std::filesystem::path& path) {
  const std::filesystem::path fresh = path.string() + ".new";
  std::string error;
  ASSERT_TRUE(WritePng(frame, fresh.string(), error)) << error;
  std::error_code failure;
  std::filesystem::rename(fresh, path, failure);
  ASSERT_FALSE(failure) << "cannot rename " << fresh << ": " << failure.message();
}
#endif

}  // namespace

void ExpectDocsPicture(const Frame& frame, const std::string& name) {
#ifdef PAGIMA_HAVE_PNG
  const std::filesystem::path path = DocsPath(name);
  if (std::getenv("PAGIMA_UPDATE_DOCS") != nullptr) {
    WriteDocsPicture(frame, path);
    return;
  }
  const std::string how = "; if the screen changed on purpose, draw the docs pictures anew with "
                          "PAGIMA_UPDATE_DOCS=1 ctest --test-dir build-test";
  const std::optional<Frame> docs = ReadPng(path);
  ASSERT_TRUE(docs.has_value()) << path << " cannot be read as a PNG picture" << how;
  ASSERT_TRUE(docs->width == frame.width && docs->height == frame.height)
      << path << " is " << docs->width << " x " << docs->height << ", the test draws " << frame.width << " x "
      << frame.height << how;
  const FrameArea differs = DifferingArea(*docs, frame);
  EXPECT_TRUE(differs.empty()) << path << " differs from what the test draws in the " << differs.width << " x "
                               << differs.height << " pixels at (" << differs.x << ", " << differs.y << ")"
                               << how;
#else
  // Without PNG support no picture can be read or written.
  (void)frame;
  (void)name;
#endif
}

}  // namespace pagima::testing
