/*
 * Keeps picture buffers on the heap under numbered handles, fills them from PCX files and shows
 * them in a window of the screen. Files and devices are reached through platform_, whose members
 * may be null; an operation that needs a missing file service, video, keyboard or clock answers
 * kNoDevice. To show a picture, a caller sets a work buffer, creates a buffer of the picture's
 * exact size, loads the file, selects a display type, switches graphics on and then views.
 * ViewBuffer draws whatever bits the buffer holds, so a load must have succeeded first.
 */
#include "platform/imaging/pcx_kit.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <limits>
#include <new>

#include "platform/context.h"
#include "platform/devices/clock.h"
#include "platform/devices/keyboard.h"
#include "platform/devices/video.h"
#include "platform/dos/host_files.h"
#include "platform/dos/memory.h"
#include "platform/imaging/pcx_decoder.h"
#include "platform/imaging/picture_view.h"

namespace pagima {

namespace {

struct ErrorText {
  std::int16_t error;
  const char* text;
};

// The search goes by code, not by position, so the order is free. A new code needs a row here and
// a larger array size; without a row it reads as "unknown error".
constexpr std::array<ErrorText, 25> kErrorTexts = {{
    {imaging_error::kNone, "no error"},
    {imaging_error::kWorkBufferTooSmall, "work buffer smaller than 2048 bytes"},
    {imaging_error::kNoWorkBuffer, "no work buffer set"},
    {imaging_error::kCannotOpen, "file cannot be opened"},
    {imaging_error::kReadFailed, "file cannot be read"},
    {imaging_error::kNotPcx, "not a PCX file (shorter than its header, or the first byte is not 10)"},
    {imaging_error::kUnknownVersion, "PCX version other than 0 to 5"},
    {imaging_error::kUnknownEncoding, "encoding other than run-length"},
    {imaging_error::kUnknownFormat, "bits per pixel and planes the decoder does not know"},
    {imaging_error::kBadBounds, "x max below x min, or y max below y min"},
    {imaging_error::kTooLarge, "picture wider or higher than 32767 pixels"},
    {imaging_error::kLineTooShort, "bytes per scan line too few for the width"},
    {imaging_error::kNoPalette, "256-colour palette missing at the end of the file"},
    {imaging_error::kTruncated, "picture data ends before the last scan line"},
    {imaging_error::kSizeMismatch, "picture size differs from the buffer's"},
    {imaging_error::kBadSize, "buffer size outside 1 to 32767 pixels"},
    {imaging_error::kNoMemory, "not enough memory for the buffer"},
    {imaging_error::kUnknownMemoryKind, "memory kind other than 0 and 1"},
    {imaging_error::kUnknownDisplayType, "display type the kit does not have"},
    {imaging_error::kNoDisplayType, "no display type selected"},
    {imaging_error::kBadHandle, "no buffer with this handle"},
    {imaging_error::kNoDevice, "no video, keyboard or clock to view with"},
    {imaging_error::kNotInGraphics, "screen not in the display type's mode"},
    {imaging_error::kBadWindow, "window outside the screen or larger than the picture"},
    {imaging_error::kUnknownViewOption, "view option other than 0"},
}};

// A file of the DOS drive, open for the decoder; closed when it goes.
class DosPcxInput final : public PcxInput {
 public:
  // A read of no bytes tells whether the service reads at offsets.
  DosPcxInput(DriveFiles& files, FileHandle handle) : files_(files), handle_(handle) {
    std::size_t none = 0;
    reads_at_offsets_ = files_.ReadAt(handle_, 0, nullptr, 0, none) == dos_error::kNone;
  }
  ~DosPcxInput() override { files_.Close(handle_); }
  DosPcxInput(const DosPcxInput&) = delete;
  DosPcxInput& operator=(const DosPcxInput&) = delete;

  // A length the service cannot tell becomes 0, which is below kPcxHeaderBytes, so the callers
  // answer kNotPcx before reading anything.
  std::uint64_t Length() override {
    std::uint32_t length = 0;
    return files_.Length(handle_, length) == dos_error::kNone ? length : 0;
  }

  // True only when all `count` bytes arrived. Reads at offsets leave position_ alone; the other
  // path shares one file position and must keep position_ equal to it.
  bool ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
    if (reads_at_offsets_) {
      std::size_t done = 0;
      return files_.ReadAt(handle_, offset, into, count, done) == dos_error::kNone && done == count;
    }
    // Reads that follow each other need no seek: after the 128-byte header position_ is 128, just
    // where the picture data starts.
    if (offset != position_) {
      std::uint32_t now = 0;
      if (files_.Seek(handle_, static_cast<std::int64_t>(offset), SeekOrigin::kStart, now) != dos_error::kNone) return false;
      position_ = now;
      if (position_ != offset) return false;
    }
    // One read may bring fewer bytes than asked for, so the rest is asked for again. A read of 0
    // bytes is the end of the file; without that test the loop would never finish.
    while (count > 0) {
      std::size_t done = 0;
      if (files_.Read(handle_, into, count, done) != dos_error::kNone || done == 0) return false;
      into += done;
      count -= done;
      position_ += done;
    }
    return true;
  }

  // Several threads may read at once only with offsets: with seek and read, one thread could move
  // the position between another's two steps.
  bool ConcurrentReads() override { return reads_at_offsets_; }

 private:
  DriveFiles& files_;
  FileHandle handle_;
  bool reads_at_offsets_ = false;
  std::uint64_t position_ = 0;
};

// Large buffers are laid out in the host's large pages where it has them:
// a picture of 128 MiB is then mapped in 64 steps instead of 32768.
constexpr std::size_t kLargePage = HostFreshPages::kLargePageBytes;

std::uint8_t* AllocateBits(std::size_t size) {
  if (size < kLargePage) return static_cast<std::uint8_t*>(std::malloc(size));
  // aligned_alloc wants a size that is a multiple of the alignment. With pages of 2 MiB, 3 MiB
  // becomes 4 MiB.
  const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
  void* bits = std::aligned_alloc(kLargePage, rounded);
  // Only a hint: if the host declines it, the memory works the same in ordinary pages, so the
  // result is not looked at.
  if (bits != nullptr) ::madvise(bits, rounded, MADV_HUGEPAGE);
  return static_cast<std::uint8_t*>(bits);
}

// Any type but the one known gives text mode, so callers rule out display_type_ 0 before asking.
std::uint8_t ModeOf(std::int16_t type) {
  return type == display_type::kVga640x480x2 ? video_mode::kGraphics640x480Mono : video_mode::kText80x25;
}

// The next key, waiting for it without holding the processor.
ViewKey WaitForKey(Keyboard& keyboard, Clock& clock) {
  for (;;) {
    if (const auto first = keyboard.ReadConsoleNoWait()) {
      // A 0 byte announces a key without a character, and its code comes with the next read. The
      // inner loop waits for that code; going back to the outer loop would take it for a
      // character, so that the up arrow, 0 then 72, would read as "H".
      if (*first != 0) return ViewKey{*first, 0};
      for (;;) {
        if (const auto code = keyboard.ReadConsoleNoWait()) return ViewKey{0, *code};
        clock.Yield();
      }
    }
    clock.Yield();
  }
}

}  // namespace

// Both malloc and aligned_alloc memory goes back through free, so one deleter serves small and
// large buffers; delete[] would not match.
void PcxImagingKit::FreeBits::operator()(std::uint8_t* bits) const { std::free(bits); }

const char* ImagingErrorText(std::int32_t error) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.error == error) return e.text;
  }
  return "unknown error";
}

// Only the pointer is kept, so the memory must stay valid for every later LoadFile. A refused call
// leaves the earlier work buffer in place.
std::int16_t PcxImagingKit::SetWorkBuffer(void* buffer, std::uint32_t bytes) {
  if (buffer == nullptr) return imaging_error::kNoWorkBuffer;
  if (bytes < kMinWorkBufferBytes) return imaging_error::kWorkBufferTooSmall;
  work_ = static_cast<std::uint8_t*>(buffer);
  work_bytes_ = bytes;
  return imaging_error::kNone;
}

std::int16_t PcxImagingKit::ReadHeader(const std::string& name, PcxFileHeader& header) {
  if (platform_.files == nullptr) return imaging_error::kNoDevice;
  FileHandle handle = 0;
  if (platform_.files->OpenForReading(name, handle) != dos_error::kNone) return imaging_error::kCannotOpen;
  // From here the input owns the handle and closes it on every return below.
  DosPcxInput input(*platform_.files, handle);
  std::uint8_t bytes[kPcxHeaderBytes];
  if (input.Length() < kPcxHeaderBytes || !input.ReadAt(0, bytes, sizeof bytes)) return imaging_error::kNotPcx;
  if (bytes[0] != kPcxManufacturer) return imaging_error::kNotPcx;
  header = ParsePcxHeader(bytes);
  return imaging_error::kNone;
}

std::int32_t PcxImagingKit::BufferSize(std::int16_t type, std::int32_t width, std::int32_t height) {
  if (type != display_type::kVga640x480x2) return imaging_error::kUnknownDisplayType;
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) return imaging_error::kBadSize;
  // 640 x 480 takes 80 * 480 = 38400 bytes. The largest, 32767 x 32767, takes 4096 * 32767 =
  // 134213632, which still fits the signed result, so a negative answer is always an error.
  return static_cast<std::int32_t>(MonoStride(width) * static_cast<std::size_t>(height));
}

std::uint32_t PcxImagingKit::FreeMemory(std::int16_t kind) {
  if (kind != memory_kind::kExpanded && kind != memory_kind::kConventional) return 0;
  // Both kinds draw on the same memory. Without a memory service there is no limit here, and the
  // allocation itself decides.
  return platform_.memory != nullptr ? platform_.memory->FreeGeneral() : std::numeric_limits<std::uint32_t>::max();
}

std::int16_t PcxImagingKit::CreateBuffer(std::int16_t kind, std::uint32_t& handle, std::int16_t type,
                                         std::int32_t width, std::int32_t height) {
  if (kind != memory_kind::kExpanded && kind != memory_kind::kConventional) return imaging_error::kUnknownMemoryKind;
  const std::int32_t size = BufferSize(type, width, height);
  if (size < 0) return static_cast<std::int16_t>(size);
  if (static_cast<std::uint32_t>(size) > FreeMemory(kind)) return imaging_error::kNoMemory;
  // Not cleared here: loading writes every byte.
  std::unique_ptr<std::uint8_t[], FreeBits> bits(AllocateBits(static_cast<std::size_t>(size)));
  if (!bits) return imaging_error::kNoMemory;
  while (next_handle_ == 0 || buffers_.count(next_handle_) != 0) ++next_handle_;
  // The loop above has passed over 0 and the handles in use. Counting on means a freed handle is
  // not given out again until the counter comes round.
  handle = next_handle_++;
  buffers_[handle] = Buffer{std::move(bits), width, height};
  return imaging_error::kNone;
}

std::int16_t PcxImagingKit::LoadFile(const std::string& name, std::uint32_t handle) {
  const auto found = buffers_.find(handle);
  if (found == buffers_.end()) return imaging_error::kBadHandle;
  if (work_ == nullptr) return imaging_error::kNoWorkBuffer;
  if (platform_.files == nullptr) return imaging_error::kNoDevice;
  FileHandle file = 0;
  if (platform_.files->OpenForReading(name, file) != dos_error::kNone) return imaging_error::kCannotOpen;
  DosPcxInput input(*platform_.files, file);
  const Buffer& buffer = found->second;
  // DecodePcx refuses a file whose size differs from the buffer's, which keeps its writes inside
  // the bits. As team_ is passed in, it starts no threads of its own for a large picture.
  return DecodePcx(input, work_, work_bytes_, buffer.bits.get(), buffer.width, buffer.height, threads_, &team_, &fresh_pages_);
}

std::int16_t PcxImagingKit::SelectDisplayType(std::int16_t type) {
  if (type != display_type::kVga640x480x2) return imaging_error::kUnknownDisplayType;
  display_type_ = type;
  return imaging_error::kNone;
}

std::int16_t PcxImagingKit::Graphics(std::int16_t on) {
  if (platform_.video == nullptr) return imaging_error::kNoDevice;
  Video& video = *platform_.video;
  if (on == 0) {
    video.SetMode(video_mode::kText80x25);
    return imaging_error::kNone;
  }
  // A display type of 0 stands for none selected. Going back to text needs no selection, so this
  // test comes after that case.
  if (display_type_ == 0) return imaging_error::kNoDisplayType;
  if (video.GetMode() != ModeOf(display_type_)) video.SetMode(ModeOf(display_type_));
  return imaging_error::kNone;
}

std::int16_t PcxImagingKit::ViewBuffer(std::uint32_t handle, std::int32_t width, std::int32_t height,
                                       std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                                       std::int16_t option) {
  if (option != 0) return imaging_error::kUnknownViewOption;
  const auto found = buffers_.find(handle);
  if (found == buffers_.end()) return imaging_error::kBadHandle;
  const Buffer& buffer = found->second;
  if (width != buffer.width || height != buffer.height) return imaging_error::kSizeMismatch;
  if (platform_.video == nullptr || platform_.keyboard == nullptr || platform_.clock == nullptr) {
    return imaging_error::kNoDevice;
  }
  Video& video = *platform_.video;
  if (display_type_ == 0) return imaging_error::kNoDisplayType;
  if (video.GetMode() != ModeOf(display_type_)) return imaging_error::kNotInGraphics;
  const ViewWindow window{left, top, right, bottom};
  // The corners are included, so on a screen 640 wide `right` may be 639 at most. A window no
  // larger than the picture has a picture pixel for each of its own at every scroll position.
  if (left < 0 || top < 0 || left > right || top > bottom || right >= video.Width() || bottom >= video.Height() ||
      window.width() > width || window.height() > height) {
    return imaging_error::kBadWindow;
  }
  ViewScroll scroll(width, height, window.width(), window.height());
  const std::size_t stride = MonoStride(width);
  // The picture is drawn once before the first key is awaited, then again after each key until
  // Press answers false. The scroll position is local, so each call starts afresh.
  do {
    DrawPictureWindow(video, buffer.bits.get(), stride, window, scroll.x(), scroll.y());
  } while (scroll.Press(WaitForKey(*platform_.keyboard, *platform_.clock)));
  return imaging_error::kNone;
}

std::int16_t PcxImagingKit::FreeBuffer(std::uint32_t handle) {
  // Erasing the entry destroys its Buffer, which frees the bits; pointers got from Bits for this
  // handle end with it.
  return buffers_.erase(handle) == 1 ? imaging_error::kNone : imaging_error::kBadHandle;
}

const std::uint8_t* PcxImagingKit::Bits(std::uint32_t handle) const {
  const auto found = buffers_.find(handle);
  return found == buffers_.end() ? nullptr : found->second.bits.get();
}

}  // namespace pagima
