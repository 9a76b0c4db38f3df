/*
 * Sends a whole buffer to a descriptor, calling write again for whatever the last call left over.
 */
#include "platform/hosts/byte_stream.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace pagima {

void DescriptorStream::Write(const void* bytes, std::size_t count) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    const ssize_t done = ::write(descriptor_, at, count);
    if (done < 0) {
      // A signal came before any byte was written, so the same range is tried again.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "writing the picture");
    }
    at += done;
    count -= static_cast<std::size_t>(done);
  }
}

}  // namespace pagima
