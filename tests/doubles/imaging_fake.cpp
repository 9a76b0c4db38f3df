/*
 * Forwards imaging operations to a real kit through one gate: a call is logged first, then either
 * refused with the scripted error or handed on with its arguments unchanged. Logging before
 * deciding means that a refused call still appears in the record. The query for expanded memory
 * stays outside this path and is answered from a flag.
 */
#include "doubles/imaging_fake.h"

namespace pagima {

bool ScriptedImagingKit::Fails(const char* operation) {
  calls.emplace_back(operation);
  // Compares the text, not the pointers, since `fail` is a std::string.
  return fail == operation;
}

std::int16_t ScriptedImagingKit::SetWorkBuffer(void* buffer, std::uint32_t bytes) {
  return Fails(kSetWorkBuffer) ? error : real_.SetWorkBuffer(buffer, bytes);
}

std::int16_t ScriptedImagingKit::ReadHeader(const std::string& name, PcxFileHeader& header) {
  return Fails(kReadHeader) ? error : real_.ReadHeader(name, header);
}

std::int32_t ScriptedImagingKit::BufferSize(std::int16_t type, std::int32_t width, std::int32_t height) {
  return Fails(kBufferSize) ? error : real_.BufferSize(type, width, height);
}

std::int16_t ScriptedImagingKit::ExpandedMemoryPresent() {
  // The real kit is not asked and `fail` is not looked at; 0 means present.
  calls.emplace_back(kExpandedMemoryPresent);
  return expanded_memory ? 0 : -1;
}

std::uint32_t ScriptedImagingKit::FreeMemory(std::int16_t kind) {
  // The result is an unsigned amount, so failure is 0 free; an error of -1 would read as
  // 4294967295.
  return Fails(kFreeMemory) ? 0 : real_.FreeMemory(kind);
}

std::int16_t ScriptedImagingKit::CreateBuffer(std::int16_t kind, std::uint32_t& handle, std::int16_t type,
                                              std::int32_t width, std::int32_t height) {
  if (Fails(kCreateBuffer)) return error;
  const std::int16_t result = real_.CreateBuffer(kind, handle, type, width, height);
  // Refused or failed creations appear in `calls` but not here.
  if (result == 0) kinds_created.push_back(kind);
  return result;
}

std::int16_t ScriptedImagingKit::LoadFile(const std::string& name, std::uint32_t handle) {
  return Fails(kLoadFile) ? error : real_.LoadFile(name, handle);
}

std::int16_t ScriptedImagingKit::SelectDisplayType(std::int16_t type) {
  return Fails(kSelectDisplayType) ? error : real_.SelectDisplayType(type);
}

std::int16_t ScriptedImagingKit::Graphics(std::int16_t on) {
  // On and off have separate names, so a test can fail one switch and let the other through.
  return Fails(on != 0 ? kGraphicsOn : kGraphicsOff) ? error : real_.Graphics(on);
}

std::int16_t ScriptedImagingKit::ViewBuffer(std::uint32_t handle, std::int32_t width, std::int32_t height,
                                            std::int16_t left, std::int16_t top, std::int16_t right,
                                            std::int16_t bottom, std::int16_t option) {
  return Fails(kViewBuffer) ? error : real_.ViewBuffer(handle, width, height, left, top, right, bottom, option);
}

std::int16_t ScriptedImagingKit::FreeBuffer(std::uint32_t handle) {
  return Fails(kFreeBuffer) ? error : real_.FreeBuffer(handle);
}

}  // namespace pagima
