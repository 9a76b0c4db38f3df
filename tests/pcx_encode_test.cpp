/*
 * Checks scan-line run-length encoding in three ways: fixed lines with known codes, random lines
 * compared with a slow byte-by-byte encoder, and a line that doubles in size. The tests all encode
 * through one helper, which also compares the chosen encoder with the plain one and the vector
 * ones, so each line tried tests their agreement too. The slow encoder calls none of the code
 * under test, so it can show up an error the others share.
 */
#include "formats/pcx_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace pagima {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct NamedEncoder {
  ScanLineEncoder encoder;
  const char* name;
};
const NamedEncoder kVectorEncoders[] = {{ScanLineEncoder::kAvx2, "AVX2"}, {ScanLineEncoder::kAvx512, "AVX-512"}};

// The encoding the program uses, checked against the plain encoder and
// every vector encoder this processor runs.
Bytes Encode(const Bytes& line) {
  // The encoder writes through a bare pointer, so the buffer gets its full size first and is then
  // trimmed to the count returned.
  Bytes out(MostEncodedBytes(line.size()) + kEncodeSlack);
  out.resize(EncodeScanLine(line.data(), line.size(), out.data()));
  Bytes plain(MostEncodedBytes(line.size()) + kEncodeSlack);
  plain.resize(EncodeScanLinePlain(line.data(), line.size(), plain.data()));
  EXPECT_EQ(plain, out) << "the chosen encoder disagrees with the plain one";
  for (const NamedEncoder& e : kVectorEncoders) {
    // On a processor without these instructions the comparison is skipped, so a pass there says
    // nothing about that encoder.
    if (!EncoderRuns(e.encoder)) continue;
    Bytes vector(MostEncodedBytes(line.size()) + kEncodeSlack);
    vector.resize(EncodeScanLineWith(e.encoder, line.data(), line.size(), vector.data()));
    EXPECT_EQ(plain, vector) << "the " << e.name << " encoder disagrees with the plain one";
  }
  return out;
}

Bytes Repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

Bytes Pairs(std::size_t n, std::uint8_t a, std::uint8_t b) {
  Bytes out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(a);
    out.push_back(b);
  }
  return out;
}

TEST(EncodeScanLine, RunLengthRules) {
  struct Case {
    const char* what;
    Bytes line;
    Bytes encoded;
  };
  // 64 full runs cover 4032 bytes; the 62 left over give the count byte 192 + 62 = 254.
  Bytes blanks4094 = Pairs(64, 255, 255);
  blanks4094.push_back(254);
  blanks4094.push_back(255);
  const Case cases[] = {
      {"200 x 255", Repeat(200, 255), {255, 255, 255, 255, 255, 255, 203, 255}},
      {"0 0 7", {0, 0, 7}, {0, 0, 7}},
      {"single 200", {200}, {193, 200}},
      {"four 7s", {7, 7, 7, 7}, {196, 7}},
      {"three 7s", {7, 7, 7}, {195, 7}},
      {"two 191s stay bare", {191, 191}, {191, 191}},
      {"two 192s are a pair", {192, 192}, {194, 192}},
      {"the 64th equal byte starts a run", Repeat(64, 7), {255, 7, 7}},
      {"4095 blanks: 65 runs of 63", Repeat(4095, 255), Pairs(65, 255, 255)},
      {"4094 blanks", Repeat(4094, 255), blanks4094},
      {"alternating bytes", {1, 2, 1, 2}, {1, 2, 1, 2}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.line), c.encoded) << c.what;
}

// The rules taken one byte at a time, for comparison with the encoder on
// lines of every kind.
Bytes EncodeSlowly(const Bytes& line) {
  Bytes out;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    // One or two bytes below 192 stand for themselves. From 192 up a bare byte would read as a
    // count, so even a single 200 becomes 193, 200.
    if (run <= 2 && line[i] < 192) {
      out.insert(out.end(), run, line[i]);
    } else {
      // The run stops at 63, so the count byte is at most 255.
      out.push_back(static_cast<std::uint8_t>(192 + run));
      out.push_back(line[i]);
    }
    i += run;
  }
  return out;
}

TEST(EncodeScanLine, AgreesWithTheRulesOnLinesOfEveryKind) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 3000; ++trial) {
    // Few distinct values give many runs; lengths cross the 8-byte steps,
    // the 63-byte limit and the end of the line.
    const int values = 1 + trial % 6;
    std::uniform_int_distribution<int> value(0, values - 1);
    std::uniform_int_distribution<int> length(0, trial % 5 == 0 ? 4095 : 300);
    std::uniform_int_distribution<int> repeat(1, trial % 3 == 0 ? 140 : 4);
    Bytes line;
    const auto size = static_cast<std::size_t>(length(random));
    while (line.size() < size) {
      // The cast wraps modulo 256: with 190 added, values 0 to 5 give 190, 243, 40, 93, 146 and
      // 199, on both sides of 192.
      const auto v = static_cast<std::uint8_t>(value(random) * 53 + (trial % 2 == 0 ? 190 : 0));
      // Cutting the last repeat to the room left makes the line exactly `size` long.
      line.insert(line.end(), std::min<std::size_t>(static_cast<std::size_t>(repeat(random)), size - line.size()), v);
    }
    ASSERT_EQ(Encode(line), EncodeSlowly(line)) << "trial " << trial;
  }
}

TEST(EncodeScanLine, WorstCaseIsTwiceTheLine) {
  Bytes line(4095);
  // No two neighbours are equal and both values need a count byte, so 4095 bytes become 8190.
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 200 : 201);
  EXPECT_EQ(Encode(line).size(), 8190u);
}

}  // namespace
}  // namespace pagima
