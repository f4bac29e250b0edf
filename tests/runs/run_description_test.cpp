// The description of a repeatable run: the command and the address it is made into, the address read
// back by the batch tool's rules (each refusal in its words), texts cut to what a box holds, and the
// layout it gives a simulation.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runs/run_description.h"
#include "veltrane/simulation.h"

namespace veltrane::runs {
namespace {

RunDescription Sample() {
  RunDescription run;
  run.texts = {"2000", "300", "0.012345678901234568", "0.004"};
  run.distribution = Distribution::GradientRandom2;
  run.seed = 18446744073709551615ULL;
  run.skip = 41;
  run.cycles = 1234;
  return run;
}

TEST(RunDescription, TheCommandAndTheAddressNameTheSameRun) {
  RunDescription run = Sample();
  EXPECT_EQ(CommandLine(run), "veltrane-batch --free 2000 --flux 300 --diameter 0.012345678901234568 --step 0.004 --distribution 4 "
                              "--seed 18446744073709551615 --skip 41 --cycles 1234");
  EXPECT_EQ(Address(run, "veltrane.html"),
            "veltrane.html#free=2000&flux=300&diameter=0.012345678901234568&step=0.004&distribution=4&seed=18446744073709551615"
            "&skip=41&cycles=1234");
  // One cycle drew off the cadence: the command saves that picture; a text that needs quoting is quoted
  // for the shell and percent-encoded in the address; a comma locale's decimals have "." in the address.
  run.texts = {"4 000", "it's", "0,02", std::nullopt};
  run.locale = "de_DE";
  run.decimalPoint = ",";
  run.skip = 0;
  run.drawAfter = 1234;
  run.shot = "a b.bmp";
  EXPECT_EQ(CommandLine(run, "/opt/bin/veltrane-batch"),
            "/opt/bin/veltrane-batch --free '4 000' --flux 'it'\\''s' --diameter 0,02 --locale de_DE --distribution 4 "
            "--seed 18446744073709551615 --cycles 1234 --shot 'a b.bmp' --draw-after 1234");
  EXPECT_EQ(Address(run, "file:///x/veltrane.html"),
            "file:///x/veltrane.html#free=4%20000&flux=it%27s&diameter=0.02&distribution=4&seed=18446744073709551615&cycles=1234"
            "&draw-after=1234");
}

// A run opened from a state file is repeated from that file: the command and the address name it, and
// nothing of the layout (the file holds it).
TEST(RunDescription, FromAStateFileTheCommandAndTheAddressNameTheFile) {
  RunDescription run = Sample();
  run.stateFile = "runs/day 2.veltrane-state";
  run.cycles = 500;
  EXPECT_EQ(CommandLine(run), "veltrane-batch --state-in 'runs/day 2.veltrane-state' --cycles 500");
  const std::string address = Address(run, "veltrane.html");
  EXPECT_EQ(address, "veltrane.html#state=runs%2Fday%202.veltrane-state&cycles=500");
  const AddressRun back = ReadAddress(address.substr(address.find('#')));
  EXPECT_TRUE(back.isRun);
  EXPECT_EQ(back.refusal, "");
  EXPECT_EQ(back.run.stateFile, run.stateFile);
  EXPECT_EQ(back.run.cycles, 500);
  EXPECT_EQ(ReadAddress("state=a.veltrane-state&seed=3").refusal,
            "--seed lays out a run, and --state-in continues one: the state file holds its parameters, distribution, "
            "generator and count");
  EXPECT_EQ(ReadAddress("state=").refusal, "--state-in needs a file name");
}

TEST(RunDescription, AnAddressReadsBackAsTheRunItWasMadeFrom) {
  RunDescription run = Sample();
  run.texts[1] = "3&0=0%#";
  run.drawAfter = 1000;
  const std::string address = Address(run, "veltrane.html");
  const AddressRun back = ReadAddress(address.substr(address.find('#')));
  ASSERT_TRUE(back.isRun);
  EXPECT_EQ(back.refusal, "");
  EXPECT_TRUE(back.seedGiven);
  EXPECT_EQ(back.run.texts, run.texts);
  EXPECT_EQ(back.run.distribution, Distribution::GradientRandom2);
  EXPECT_EQ(back.run.seed, run.seed);
  EXPECT_EQ(back.run.skip, 41U);
  EXPECT_EQ(back.run.cycles, 1234);
  EXPECT_EQ(back.run.drawAfter, 1000);
  EXPECT_EQ(Address(back.run, "veltrane.html"), address);

  const AddressRun partial = ReadAddress("cycles=20");
  EXPECT_TRUE(partial.isRun);
  EXPECT_FALSE(partial.seedGiven);
  EXPECT_FALSE(partial.run.texts[0].has_value()) << "a text not named is the default";
  EXPECT_EQ(partial.run.distribution, Distribution::Uniform);
  for (const char* notRun : {"", "#", "#help", "#x=1&&y"}) EXPECT_FALSE(ReadAddress(notRun).isRun) << notRun;
}

// Every value of the address by the batch tool's own rules: a value it refuses refuses the run, in its
// words; nothing is taken in its place.
TEST(RunDescription, AnAddressValueTheBatchToolRefusesRefusesTheRun) {
  const struct {
    const char* fragment;
    const char* refusal;
  } cases[] = {
      {"seed=-1&cycles=100", "--seed takes a whole number from 0 to 18446744073709551615, not \"-1\""},
      {"seed=18446744073709551616", "--seed takes a whole number from 0 to 18446744073709551615, not \"18446744073709551616\""},
      {"distribution=5", "--distribution takes 1, 2, 3 or 4, not \"5\""},
      {"distribution=", "--distribution takes 1, 2, 3 or 4, not \"\""},
      {"cycles=-100", "--cycles takes a whole number of cycles, not \"-100\""},
      {"cycles=abc", "--cycles takes a whole number of cycles, not \"abc\""},
      {"cycles=0x10", "--cycles takes a whole number of cycles, not \"0x10\""},
      {"cycles=1e9", "--cycles takes a whole number of cycles, not \"1e9\""},
      {"cycles=%2B5", "--cycles takes a whole number of cycles, not \"+5\""},
      {"skip=two", "--skip takes a whole number of draws, not \"two\""},
      {"cycles=10&draw-after=11", "--draw-after 11: the count never reaches it in this run (10 cycles from 0)"},
      {"cycles=10&draw-after=0", "--draw-after 0: the count never reaches it in this run (10 cycles from 0)"},
      {"draw-after=x", "--draw-after takes a cycle count, not \"x\""},
      {"seed=1&sed=2", "unknown option \"--sed\" (see --help)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fragment);
    const AddressRun a = ReadAddress(c.fragment);
    EXPECT_TRUE(a.isRun);
    EXPECT_EQ(a.refusal, c.refusal);
  }
  // The same words as the batch tool's options (tools/batch reads them with these rules).
  Distribution d = Distribution::Uniform;
  EXPECT_EQ(ReadDistribution("5", &d), "--distribution takes 1, 2, 3 or 4, not \"5\"");
  EXPECT_EQ(DrawAfterRefusal(2147483640, 20, 3), "") << "the count wraps from 2147483647 to 0 and reaches 3";
  EXPECT_EQ(DrawAfterRefusal(0, int64_t{1} << 31, 0), "") << "a run of every count reaches any";
}

TEST(RunDescription, TextsAreCutToWhatABoxHolds) {
  std::string digits(1'500'000, '7');
  EXPECT_TRUE(CutToBox(digits));
  EXPECT_EQ(digits.size(), kMostTextCharacters);
  // Characters, not bytes: a two-byte character is kept whole.
  std::string wide;
  for (int k = 0; k < 1001; ++k) wide += "\xc3\xa9";  // é
  EXPECT_TRUE(CutToBox(wide));
  EXPECT_EQ(wide.size(), 2 * kMostTextCharacters);
  std::string exact(kMostTextCharacters, '1');
  EXPECT_FALSE(CutToBox(exact));
  const AddressRun a = ReadAddress("free=" + std::string(5000, '9') + "&step=0.004&cycles=1");
  EXPECT_EQ(a.refusal, "");
  EXPECT_EQ(a.cut, std::vector<int>{0});
  EXPECT_EQ(a.run.texts[0]->size(), kMostTextCharacters);
}

// Applied to a simulation: the texts corrected as the boxes correct them, the generator seeded and
// moved on by the draws before, then the layout; the same as seeding and skipping by hand.
TEST(RunDescription, ItLaysOutAsTheGeneratorSeededAndMovedOnByHand) {
  RunDescription run;
  run.texts = {"3000", "250", std::nullopt, "0.004"};
  run.distribution = Distribution::GradientRandom;
  run.seed = 7;
  run.skip = 5;
  auto sim = std::make_unique<Simulation>();
  const RunSetup setup = LayOut(*sim, run);
  EXPECT_EQ(setup.shown.Flux, "200") << "corrected as the box corrects it";
  EXPECT_EQ(setup.shown.Diameter, "0.01");
  ASSERT_EQ(setup.corrections.size(), 1U);

  auto byHand = std::make_unique<Simulation>();
  byHand->Rng.Seed(7);
  byHand->Rng.Skip(5);
  byHand->Layout({setup.used, Distribution::GradientRandom, std::nullopt});
  ASSERT_EQ(sim->TotalCount, byHand->TotalCount);
  for (int32_t k = 0; k < sim->TotalCount; ++k) {
    ASSERT_EQ(sim->Particles().X[static_cast<std::size_t>(k)], byHand->Particles().X[static_cast<std::size_t>(k)]) << k;
    ASSERT_EQ(sim->Particles().Y[static_cast<std::size_t>(k)], byHand->Particles().Y[static_cast<std::size_t>(k)]) << k;
  }
  auto unskipped = std::make_unique<Simulation>();
  run.skip = 0;
  LayOut(*unskipped, run);
  EXPECT_NE(unskipped->Particles().X, sim->Particles().X) << "the draws before move the layout";
}

}  // namespace
}  // namespace veltrane::runs
