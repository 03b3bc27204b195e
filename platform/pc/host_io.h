// What the front ends need of the host besides the machine: writing a whole buffer to a
// descriptor, and the monotonic clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// Writes all of bytes, waiting while a non-blocking descriptor is full; gives the errno that
// stopped it (EIO for a write that took nothing), 0 when everything went out.
int write_all(int fd, const void* bytes, size_t count);

// The monotonic clock in nanoseconds; coarse is cheaper and moves a few milliseconds at a time.
int64_t monotonic_ns(bool coarse = false);

} // namespace pc
