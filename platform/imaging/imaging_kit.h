// The PCX imaging kit: reads PCX pictures into off-screen picture buffers
// and shows a buffer in a window of the screen, scrolled with the keyboard.
//
// Every operation answers 0 for success and a negative error (imaging_error
// below) otherwise, except the two that answer a byte count.
//
// Memory on this host: there is no expanded memory in the DOS sense, and no
// separate conventional memory either; every buffer comes from the process's
// heap. The kit therefore reports expanded memory as present, and the free
// memory of either kind is what the memory service says the host can still
// give (FreeGeneral: the host's available memory, or what a test sets).
// A buffer the host cannot give fails to be created with kNoMemory.
#pragma once

#include <cstdint>
#include <string>

#include "formats/pcx_format.h"

namespace pagima {

// The display types the kit can show buffers on.
namespace display_type {
inline constexpr std::int16_t kVga640x480x2 = 6;  // 640 x 480, 2 colours, BIOS mode 11h
}  // namespace display_type

// Where a picture buffer lives.
namespace memory_kind {
inline constexpr std::int16_t kExpanded = 0;
inline constexpr std::int16_t kConventional = 1;
}  // namespace memory_kind

// The least work buffer the kit accepts.
inline constexpr std::uint32_t kMinWorkBufferBytes = 2048;

// The largest picture side the kit takes, in pixels: what a signed 16-bit
// size can hold.
inline constexpr std::int32_t kMaxPictureSide = 32767;

namespace imaging_error {
inline constexpr std::int16_t kNone = 0;
inline constexpr std::int16_t kWorkBufferTooSmall = -1;
inline constexpr std::int16_t kNoWorkBuffer = -2;
inline constexpr std::int16_t kCannotOpen = -3;
inline constexpr std::int16_t kReadFailed = -4;
inline constexpr std::int16_t kNotPcx = -5;
inline constexpr std::int16_t kUnknownVersion = -6;
inline constexpr std::int16_t kUnknownEncoding = -7;
inline constexpr std::int16_t kUnknownFormat = -8;
inline constexpr std::int16_t kBadBounds = -9;
inline constexpr std::int16_t kTooLarge = -10;
inline constexpr std::int16_t kLineTooShort = -11;
inline constexpr std::int16_t kNoPalette = -12;
inline constexpr std::int16_t kTruncated = -13;
inline constexpr std::int16_t kSizeMismatch = -14;
inline constexpr std::int16_t kBadSize = -15;
inline constexpr std::int16_t kNoMemory = -16;
inline constexpr std::int16_t kUnknownMemoryKind = -17;
inline constexpr std::int16_t kUnknownDisplayType = -18;
inline constexpr std::int16_t kNoDisplayType = -19;
inline constexpr std::int16_t kBadHandle = -20;
inline constexpr std::int16_t kNoDevice = -21;
inline constexpr std::int16_t kNotInGraphics = -22;
inline constexpr std::int16_t kBadWindow = -23;
inline constexpr std::int16_t kUnknownViewOption = -24;
}  // namespace imaging_error

// What an error means, in English, for people reading a test or a fuzzer's
// finding; "unknown error" for a code the kit never gives.
const char* ImagingErrorText(std::int32_t error);

class ImagingKit {
 public:
  virtual ~ImagingKit() = default;

  // Lends the kit `bytes` (at least kMinWorkBufferBytes) of memory at
  // `buffer` to read files through; it stays the caller's.
  virtual std::int16_t SetWorkBuffer(void* buffer, std::uint32_t bytes) = 0;
  // Reads the first 128 bytes of a file into `header`: 0 when the file
  // opens, has them, and they start with 10. The fields are not judged.
  virtual std::int16_t ReadHeader(const std::string& name, PcxFileHeader& header) = 0;
  // Bytes a buffer of that display type and size takes; a negative error
  // for a size or type the kit does not take.
  virtual std::int32_t BufferSize(std::int16_t type, std::int32_t width, std::int32_t height) = 0;
  // 0 when expanded memory is present.
  virtual std::int16_t ExpandedMemoryPresent() = 0;
  // Free bytes of a memory kind; 0 for a kind the kit does not know.
  virtual std::uint32_t FreeMemory(std::int16_t kind) = 0;
  // Creates a buffer and fills `handle`.
  virtual std::int16_t CreateBuffer(std::int16_t kind, std::uint32_t& handle, std::int16_t type, std::int32_t width,
                                    std::int32_t height) = 0;
  // Decodes the whole picture of a file into a buffer of its size; on any
  // error the buffer's contents are unspecified.
  virtual std::int16_t LoadFile(const std::string& name, std::uint32_t handle) = 0;
  virtual std::int16_t SelectDisplayType(std::int16_t type) = 0;
  // 1: the selected display type's video mode (set only when the screen is
  // not already in it); 0: back to 80 x 25 text mode.
  virtual std::int16_t Graphics(std::int16_t on) = 0;
  // Shows the buffer in the screen window (left, top) .. (right, bottom),
  // both corners included, and scrolls it with the keyboard until Esc.
  // `option` must be 0.
  virtual std::int16_t ViewBuffer(std::uint32_t handle, std::int32_t width, std::int32_t height, std::int16_t left,
                                  std::int16_t top, std::int16_t right, std::int16_t bottom, std::int16_t option) = 0;
  virtual std::int16_t FreeBuffer(std::uint32_t handle) = 0;
};

}  // namespace pagima
