// `kestrova verify` run as the user runs it: the verdict line of each file and
// the exit status, with the test authority's roots in the user's trust folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../store/db_testing.hpp"
#include "ddd/tlv.hpp"
#include "fixtures/test_ca.hpp"

namespace {

namespace fs = std::filesystem;
using dbtest::TempDir;
using fixtures::Bytes;
using ::testing::HasSubstr;

// Runs the program's verify command through a shell and checks the verdict and exit status it
// gives. Each test gets its own temporary folder, where the two root certificates are put before
// the test body runs; the program finds them because the same folder is passed to it as its
// configuration home. The tests build card files in memory, store them there and pass their quoted
// paths on the command line.
struct Outcome {
  int status = -1;
  std::string out;
};

class VerifyCli : public ::testing::Test {
 protected:
  void SetUp() override {
    write(trustDir() / "test-gen1.bin", ca.gen1Root);
    write(trustDir() / "test-gen2.bin", ca.gen2Root);
  }

  fs::path trustDir() const { return fs::path(tmp.Path()) / "config/kestrova-ui/trust"; }

  Outcome kestrova(const std::string& args) {
    // Error output is dropped, so under --json the captured text can be parsed as it stands.
    std::string cmd = "XDG_CONFIG_HOME='" + tmp.Path() + "/config' '" KESTROVA_BIN "' " + args + " 2>/dev/null";
    Outcome r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    // A program ended by a signal gives -1, which matches neither 0 nor 1, the statuses the tests
    // expect.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
  }

  // The path comes back already in single quotes, ready to be joined to the arguments.
  std::string file(const std::string& name, const Bytes& bytes) {
    fs::path path = fs::path(tmp.Path()) / name;
    write(path, bytes);
    return "'" + path.string() + "'";
  }

  static void write(const fs::path& path, const Bytes& bytes) {
    // An output stream creates no folders, so the trust folder comes into being here on the first
    // write.
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  TempDir tmp;
  fixtures::TestAuthority ca = fixtures::MakeTestAuthority({});
};

// `file` without element (id, type).
Bytes without(Bytes file, std::uint16_t id, std::uint8_t type) {
  for (std::size_t offset = 0; offset < file.size();) {
    auto el = tlv::Read(file, offset);
    if (!el) break;
    if (el->id == id && el->type.value == type) {
      // The whole element goes, header included: one at offset 100 that consumed 53 bytes loses
      // bytes 100 to 152, and what follows moves up.
      file.erase(file.begin() + static_cast<std::ptrdiff_t>(offset),
                 file.begin() + static_cast<std::ptrdiff_t>(offset + el->consumed));
      return file;
    }
    offset += el->consumed;
  }
  // Reached when the element is absent or reading stops early. The test is marked failed, so an
  // unchanged file cannot pass for a cut one.
  ADD_FAILURE() << "no element " << id;
  return file;
}

TEST_F(VerifyCli, RemovedSectionsAreIncompleteAndFail) {
  const Bytes whole = fixtures::SignedDownload(ca);
  Outcome ok = kestrova("verify " + file("C_whole.ddd", whole));
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_THAT(ok.out, HasSubstr("C_whole.ddd: authentic"));

  // Two elements share this id, one of each type. Both are removed, yet the id is expected only
  // once under "missing", and the second generation stays authentic.
  const Bytes cut = without(without(whole, 0x0504, 0), 0x0504, 1);
  Outcome r = kestrova("verify --json " + file("C_cut.ddd", cut));
  EXPECT_EQ(r.status, 1) << r.out;
  auto line = nlohmann::json::parse(r.out);
  EXPECT_EQ(line["verdict"], "incomplete");
  EXPECT_EQ(line["generations"][0]["verdict"], "incomplete");
  EXPECT_EQ(line["generations"][0]["missing"], nlohmann::json::array({"0x0504"}));
  EXPECT_EQ(line["generations"][1]["verdict"], "authentic");
}

TEST_F(VerifyCli, NationalCertificateIsAnUnknownRootNamingItsScheme) {
  fixtures::CardFile f;
  f.Data(0x0002, 1, Bytes(25, 0x11));
  f.Data(0x0005, 1, Bytes(8, 0x22));
  f.Add(0xC209, 0, fixtures::NationalCertificate("1.2.643.7.1.1.1.1"));
  // The list includes 0x0504, whose absence makes the verdict incomplete in the test above, so
  // here the certificate decides the result. The contents are filler.
  for (std::uint16_t id : {0x0501, 0x0520, 0x050E, 0x0521, 0x0502, 0x0503, 0x0504, 0x0505, 0x0506, 0x0507, 0x0508,
                           0x0522}) {
    f.Data(id, 1, Bytes(48, 0));
    f.Add(id, 0x81, Bytes(64, 0x33));
  }
  Outcome r = kestrova("verify " + file("C_national.ddd", f.Build()));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_THAT(r.out, HasSubstr("C_national.ddd: unknown-root — generation 1: unknown-root ("));
  EXPECT_THAT(r.out, HasSubstr("GOST R 34.10-2012, 256-bit key (1.2.643.7.1.1.1.1)"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("no certificates")));
}

}  // namespace
