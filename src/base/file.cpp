#include "base/file.hpp"

#include <fcntl.h>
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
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
