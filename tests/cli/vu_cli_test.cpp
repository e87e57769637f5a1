// `kestrova decode` and `kestrova verify` of vehicle-unit downloads, and the
// import refusing them, run as a user runs the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../store/db_testing.hpp"
#include "fixtures/test_ca.hpp"
#include "fixtures/vu_builder.hpp"

namespace {

namespace fs = std::filesystem;
using dbtest::TempDir;
using fixtures::Bytes;
using fixtures::VuGeneration;
using ::testing::HasSubstr;

// Runs the decode, verify, import and due commands on generated vehicle-unit files, keeping
// standard output and error apart so that each can be checked exactly. Every test works in its own
// temporary folder, which holds the input files, the captured errors and the program's
// configuration. Tests that need damage build a good sample first and then splice or alter its
// blocks, using the block sizes to work out the offsets the program should report.
struct Outcome {
  int status = -1;
  std::string out, err;
};

class VuCli : public ::testing::Test {
 protected:
  Outcome kestrova(const std::string& args) {
    // The shell truncates this file on every run, so one test can run several commands and see
    // only the latest errors.
    const std::string errFile = tmp.Path() + "/stderr.txt";
    std::string cmd = "XDG_CONFIG_HOME='" + tmp.Path() + "/config' '" KESTROVA_BIN "' " + args + " 2>'" + errFile + "'";
    Outcome r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // Closing the pipe waits for the command to end, so the error file is complete when it is read
    // below.
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream e(errFile);
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
  }

  // The path is returned without quotes because the tests also compare it with the program's
  // messages; callers add the quotes for the shell. Parent folders must already exist.
  std::string write(const std::string& name, const Bytes& bytes) {
    const fs::path path = fs::path(tmp.Path()) / name;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // The test authority's roots in the user's trust folder.
  const fixtures::TestAuthority& trustTestAuthority() {
    // Made once and shared by later calls in the same process, while the root files are written
    // anew into the calling test's own folder.
    static const fixtures::TestAuthority ca = fixtures::MakeTestAuthority({});
    fs::create_directories(fs::path(tmp.Path()) / "config" / "kestrova-ui" / "trust");
    write("config/kestrova-ui/trust/test_root_1.bin", ca.gen1Root);
    write("config/kestrova-ui/trust/test_root_2.bin", ca.gen2Root);
    return ca;
  }

  TempDir tmp;
};

// With no signer given, the sample is built from a null one. The two days set here are the count
// the decode tests expect.
fixtures::VuSample sample(VuGeneration g, const fixtures::VuSigner* signer = nullptr) {
  fixtures::VuSampleOptions o;
  o.generation = g;
  o.days = 2;
  o.speedBlocks = 2;
  return fixtures::MakeVuSample(o, signer);
}

TEST_F(VuCli, DecodeReadsAVehicleUnitWhateverItsName) {
  // The names disagree with the contents on purpose, the last one posing as a card, so the kind
  // has to come from the bytes.
  for (const auto& [g, name] : {std::pair{VuGeneration::Gen1, "V_unit.v1b"}, std::pair{VuGeneration::Gen2, "unit.TGD"},
                                std::pair{VuGeneration::Gen2v2, "C_looks_like_a_card.ddd"}}) {
    SCOPED_TRACE(name);
    Outcome r = kestrova("decode '" + write(name, sample(g).File()) + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["kind"], "vehicle_unit");
    EXPECT_EQ(j["days"].size(), 2u);
    EXPECT_EQ(j["blocks"].size(), 6u);
  }
}

TEST_F(VuCli, DecodeWarnsOfEachSkippedBlockAndStillPrints) {
  const fixtures::VuSample s = sample(VuGeneration::Gen1);
  Bytes file = s.blocks[0];
  // The stray block starts where the first block ends, so that block's size is the offset the
  // warning must give.
  const std::size_t at = file.size();
  file.insert(file.end(), {0x76, 0x11, 9, 9, 9});
  // The remaining blocks follow the stray bytes directly. Finding both days afterwards shows that
  // reading picked up again at the right place.
  for (std::size_t i = 1; i < s.blocks.size(); ++i) file.insert(file.end(), s.blocks[i].begin(), s.blocks[i].end());
  const std::string path = write("M_maker.ddd", file);

  Outcome r = kestrova("decode '" + path + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "kestrova: " + path + ": skipped block 0x11 at " + std::to_string(at) +
                       ": unknown transfer type 0x11\n");
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["blocks"][1]["skipped"], true);
  EXPECT_EQ(j["blocks"][1]["note"], "unknown transfer type 0x11");
  EXPECT_EQ(j["days"].size(), 2u);
}

TEST_F(VuCli, DecodeFailsOnlyWhenNothingReads) {
  // Four bytes hold no complete block. Unlike the skipped block above, which still gives status 0,
  // this leaves nothing to print.
  const std::string path = write("M_cut.ddd", {0x76, 0x01, 0x00, 0x00});
  Outcome r = kestrova("decode '" + path + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("kestrova: " + path + ": vu: no block could be read: damaged: "));
}

TEST_F(VuCli, VerifyGivesTheVerdictAndNamesFailingBlocks) {
  const fixtures::TestAuthority& ca = trustTestAuthority();
  const fixtures::VuSigner signer{ca.gen2CaCert, ca.gen2CardSignCert, ca.Signer(2)};
  const fixtures::VuSample s = sample(VuGeneration::Gen2v2, &signer);
  const std::string good = write("M_good.ddd", s.File());
  Outcome ok = kestrova("verify '" + good + "'");
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_EQ(ok.out, good + ": authentic\n");

  Bytes altered = s.File();
  const std::size_t day = s.blocks[0].size();
  // Flips one bit halfway through the second block. If the first block had 500 bytes and the
  // second 300, byte 650 would change, while the reported offset would be 500, the start of the
  // block.
  altered[day + s.blocks[1].size() / 2] ^= 0x04;
  const std::string bad = write("M_bad.ddd", altered);
  Outcome r = kestrova("verify '" + bad + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, bad + ": tampered — 0x32 at offset " + std::to_string(day) + ": signature does not match\n");

  Outcome json = kestrova("verify --json '" + bad + "'");
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["verdict"], "tampered");
  // Stops the test before the indexing below, since reading a missing index of a const JSON array
  // is undefined.
  ASSERT_EQ(j["blocks"].size(), s.blocks.size());
  EXPECT_EQ(j["blocks"][0]["verified"], true);
  EXPECT_EQ(j["blocks"][1]["verified"], false);
  EXPECT_EQ(j["blocks"][1]["offset"], day);
  // The JSON holds a plain number, 50 in decimal, where the text output prints 0x32.
  EXPECT_EQ(j["blocks"][1]["trep"], 0x32);

  Outcome decoded = kestrova("decode '" + bad + "'");
  const auto d = nlohmann::json::parse(decoded.out);
  EXPECT_EQ(d["verdict"], "tampered");
  EXPECT_EQ(d["blocks"][1]["verified"], false);
  // The block after the altered one still verifies, so damage in one block does not spread to the
  // next.
  EXPECT_EQ(d["blocks"][2]["verified"], true);
}

TEST_F(VuCli, ImportStillRefusesAVehicleUnitAndStoresNothing) {
  const std::string path = write("M_vehicle.ddd", sample(VuGeneration::Gen2).File());
  Outcome r = kestrova("import '" + path + "'");
  EXPECT_EQ(r.status, 1);
  // The two streams are joined, so the test does not depend on which one carries the refusal.
  EXPECT_THAT(r.out + r.err, HasSubstr("vehicle-unit downloads are not read yet: M_vehicle.ddd"));
  // Uses the same configuration folder as the import. The very wide window keeps a stored entry
  // from being missed merely for falling outside it.
  EXPECT_EQ(kestrova("due --within 100000").out, "");
}

}  // namespace
