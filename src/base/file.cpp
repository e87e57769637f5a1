#include "base/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

Error SystemError(int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return Error(std::move(reason));
}

Result<std::vector<std::uint8_t>> ReadFile(const std::string& path, std::size_t limit) {
  // Opening a FIFO for reading waits for a writer, and reading a device may
  // never end: open without waiting, and read only what fstat calls a file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int err = errno;
    // A socket cannot be opened at all ("no such device or address").
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return Error("not a regular file");
    return SystemError(err);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) return SystemError(errno);
  if (S_ISDIR(st.st_mode)) return SystemError(EISDIR);
  if (!S_ISREG(st.st_mode)) return Error("not a regular file");
  std::vector<std::uint8_t> data;
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    if (data.size() > limit) return Error("file too large for a card file");
    std::size_t have = data.size();
    data.resize(have + kChunk);
    ssize_t n = ::read(fd, data.data() + have, kChunk);
    if (n < 0) {
      int err = errno;
      data.resize(have);
      if (err == EINTR) continue;
      return SystemError(err);
    }
    data.resize(have + static_cast<std::size_t>(n));
    if (n == 0) return data;
  }
}

}  // namespace base
