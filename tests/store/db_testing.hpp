// Helpers for the database tests: a temporary directory, a scoped
// environment variable, and the open files of this process.
#pragma once

#include <dirent.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace dbtest {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrova-db-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets (or, with nullopt, removes) an environment variable and restores the
// old value on destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// How many descriptors of this process are open on `path` or its -wal/-shm
// companions.
inline int OpenDescriptors(const std::string& path) {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* e = ::readdir(dir)) {
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    char target[4096];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string t(target, static_cast<std::size_t>(n));
    if (t == path || t == path + "-wal" || t == path + "-shm") ++count;
  }
  ::closedir(dir);
  return count;
}

// Runs `body` as a user who may read `dir` but not write it, and gives what
// `body` returned (or "<...>" saying how the run went wrong).
//
// The folder is made unwritable with file permissions, as a desktop user meets
// them, since that needs no privilege a test machine might lack (a read-only
// mount needs a mount namespace, which containers often refuse). Root passes
// every permission check, so as root `body` runs in a child process that has
// become "nobody" (uid and gid 65534, no other groups) and sends its answer
// back through a pipe; `dir` and the folders above it must let others in,
// and the files `body` reads must be readable by others. As any other user it
// runs in this process, with `dir` set to mode 0555 for the while.
inline std::string AsUserWhoCannotWrite(const std::string& dir, const std::function<std::string()>& body) {
  if (::geteuid() != 0) {
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) return "<cannot stat " + dir + ">";
    ::chmod(dir.c_str(), 0555);
    std::string out = body();
    ::chmod(dir.c_str(), st.st_mode & 07777);
    return out;
  }
  int fds[2];
  if (::pipe(fds) != 0) return "<pipe failed>";
  pid_t pid = ::fork();
  if (pid < 0) return "<fork failed>";
  if (pid == 0) {
    ::close(fds[0]);
    const gid_t nogroup = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const std::string out = body();
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) ::_exit(4);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no exit handlers: they belong to the parent
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "<the child as nobody ended with status " + std::to_string(status) + ">";
  }
  return out;
}

}  // namespace dbtest
