#include "formats/pcx_run_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/imaging/worker_team.h"

namespace pagima {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the run-length data begins in the inputs below: a few bytes that
// are not part of it, so that offsets into the file and into the data
// differ.
constexpr std::uint64_t kDataAt = 3;

// How many bytes the whole codes of `data` give, taken in order.
std::size_t DecodedBytes(const Bytes& data) {
  std::size_t bytes = 0;
  for (std::size_t at = kDataAt; at < data.size();) {
    if (data[at] < run_length::kRunFlag) {
      ++bytes;
      ++at;
    } else {
      if (at + 1 < data.size()) bytes += data[at] & run_length::kRunCount;
      at += 2;
    }
  }
  return bytes;
}

Bytes Random(std::size_t n, std::uint8_t lowest, std::uint8_t highest, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(lowest, highest);
  Bytes bytes(n);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(pick(random));
  return bytes;
}

// `n` codes, each a plain byte or, one time in `one_in_runs`, a run of up
// to `longest` of any byte.
Bytes Codes(std::size_t n, unsigned one_in_runs, unsigned longest, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<unsigned> pick_run(0, one_in_runs - 1);
  std::uniform_int_distribution<unsigned> pick_count(0, longest);
  std::uniform_int_distribution<int> pick_byte(0, 0xFF);
  std::uniform_int_distribution<int> pick_literal(0, 0xBF);
  Bytes bytes;
  for (std::size_t i = 0; i < n; ++i) {
    if (pick_run(random) == 0) {
      bytes.push_back(static_cast<std::uint8_t>(run_length::kRunFlag | pick_count(random)));
      bytes.push_back(static_cast<std::uint8_t>(pick_byte(random)));
    } else {
      bytes.push_back(static_cast<std::uint8_t>(pick_literal(random)));
    }
  }
  return bytes;
}

Bytes Data(std::initializer_list<Bytes> parts) {
  Bytes data(kDataAt, 0x77);
  for (const Bytes& part : parts) data.insert(data.end(), part.begin(), part.end());
  return data;
}

Bytes Repeat(const Bytes& piece, std::size_t times) {
  Bytes bytes;
  for (std::size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

struct RunsCase {
  std::string name;
  std::function<Bytes()> data;
  // The picture's size from the bytes the data gives.
  std::function<std::size_t(std::size_t decoded)> out_size;
  run_length::Decoded error;
};

void PrintTo(const RunsCase& c, std::ostream* os) { *os << c.name; }

std::size_t Exactly(std::size_t decoded) { return decoded; }

const std::vector<RunsCase>& RunsCases() {
  using enum run_length::Decoded;
  static const std::vector<RunsCase> cases = {
      {"LiteralsOnly", [] { return Data({Random(3000, 0, 0xBF, 1)}); }, Exactly, kAll},
      // Runs of one of a high byte: rows of high bytes, begun on odd and even
      // offsets, that cross every chunk border.
      {"HighBytesAcrossChunkBorders",
       [] {
         return Data({{0x05}, Repeat({0xC1, 0xC7}, 700), {0x10, 0x11}, Repeat({0xC2, 0xFE}, 333), {0x3F},
                      Repeat({0xC1, 0xC1}, 901), {0xC3, 0x01}});
       },
       Exactly, kAll},
      {"OnlyHighBytes", [] { return Data({Random(4001, 0xC0, 0xFF, 2)}); }, Exactly, kAll},
      // Runs of 63 at every offset, so that one has its value in the next
      // chunk wherever the borders fall.
      {"LongRunsAtEveryOffset",
       [] {
         Bytes data = Data({});
         for (std::uint8_t k = 0; k < 70; ++k) {
           const Bytes literals(k % 5, static_cast<std::uint8_t>(k));
           data.insert(data.end(), literals.begin(), literals.end());
           data.insert(data.end(), {0xFF, static_cast<std::uint8_t>(0xC0 + k % 64)});
         }
         return data;
       },
       Exactly, kAll},
      {"RunsOfNoBytes", [] { return Data({Repeat({0xC0, 0xC0, 0xC0, 0x12, 0xC5, 0x34}, 400)}); }, Exactly, kAll},
      // Data many times the picture: many stretches, whose borders fall
      // between a run's two bytes too.
      {"MostlyRunsOfNoBytes",
       [] { return Data({Repeat({0xC0, 0x00}, 2000), Random(50, 0, 0xBF, 14), Repeat({0xC0, 0x55}, 1001), {0xC3, 0x09}}); },
       Exactly, kAll},
      {"MixedBytes", [] { return Data({Random(5000, 0, 0xFF, 3)}); }, Exactly, kAll},
      {"TooLittleData", [] { return Data({Random(5000, 0, 0xFF, 4)}); },
       [](std::size_t decoded) { return decoded + 1; }, kTruncated},
      {"TooMuchData", [] { return Data({Random(5000, 0, 0xFF, 5)}); },
       [](std::size_t decoded) { return decoded / 2; }, kAll},
      // The last byte is a run's count: the run has no value and gives nothing.
      {"EndsBetweenARunsBytes", [] { return Data({Random(3000, 0, 0xBF, 6), {0xC9}}); },
       [](std::size_t decoded) { return decoded + 1; }, kTruncated},
      {"EndsBetweenARunsBytesAfterTheLast", [] { return Data({Random(3000, 0, 0xBF, 7), {0xC9}}); }, Exactly, kAll},
      {"EndsInAStretchOfHighBytes", [] { return Data({Random(2000, 0, 0xFF, 8), Repeat({0xC4}, 1501)}); },
       [](std::size_t decoded) { return decoded + 1; }, kTruncated},
      {"NoData", [] { return Data({}); }, [](std::size_t) { return std::size_t{10}; }, kTruncated},
      {"OneLiteral", [] { return Data({{0x42}}); }, Exactly, kAll},
      // Blocks of 64 bytes that give from none to nearly two thousand bytes,
      // on both sides of 64, 128, 192 and 255.
      {"RunsOfEveryLength", [] { return Data({Codes(3000, 2, 63, 11)}); }, Exactly, kAll},
      {"ShortRunsAmongLiterals", [] { return Data({Codes(6000, 3, 12, 12)}); }, Exactly, kAll},
      {"FewLongRuns", [] { return Data({Codes(6000, 40, 63, 13)}); }, Exactly, kAll},
  };
  return cases;
}

class WindowedRuns : public ::testing::TestWithParam<RunsCase> {};

// Chunks from one byte on, so that borders fall on every side of a code,
// and larger than the data, and thread counts of one to many.
constexpr std::size_t kChunkSizes[] = {1, 2, 3, 5, 63, 64, 65, 129, 1000, 100000};
constexpr unsigned kThreadCounts[] = {1, 2, 3, 8};

// Decodes the data in stretches of `chunk`-byte chunks, read `read` bytes
// at a time, on `threads` threads.
run_length::Decoded InWindows(PcxInput& input, const Bytes& data, std::vector<std::uint8_t>& out, unsigned threads,
                              std::size_t chunk, std::size_t read = run_length::kWholeChunk) {
  WorkerTeam team(threads - 1);
  return run_length::DecodeInStretches(input, kDataAt, data.size(), out.data(), out.size(), chunk, team, read);
}

TEST_P(WindowedRuns, GiveWhatDecodingInOrderGives) {
  const Bytes data = GetParam().data();
  const std::size_t out_size = GetParam().out_size(DecodedBytes(data));
  MemoryPcxInput in_order_input(data);
  std::vector<std::uint8_t> work(7);
  std::vector<std::uint8_t> in_order(out_size);
  run_length::Reader reader(in_order_input, work.data(), work.size(), kDataAt, data.size());
  ASSERT_EQ(reader.Fill(in_order.data(), in_order.size()), GetParam().error);
  for (const unsigned threads : kThreadCounts) {
    for (const std::size_t chunk : kChunkSizes) {
      // Read whole, and in parts of a third, so that the parts' borders too
      // fall on every side of a code.
      for (const std::size_t read : {chunk, std::max<std::size_t>(chunk / 3, 1)}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " + std::to_string(chunk) + " read " +
                     std::to_string(read) + " at a time");
        MemoryPcxInput input(data);
        // Exactly the picture's size: the address sanitizer catches a write
        // past it.
        std::vector<std::uint8_t> out(out_size, 0x5A);
        ASSERT_EQ(InWindows(input, data, out, threads, chunk, read), GetParam().error);
        if (GetParam().error == run_length::Decoded::kAll) {
          ASSERT_EQ(out, in_order);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Data, WindowedRuns, ::testing::ValuesIn(RunsCases()),
                         [](const ::testing::TestParamInfo<RunsCase>& param_info) { return param_info.param.name; });

// A file whose bytes from `failing_from` on cannot be read.
class FailingInput final : public PcxInput {
 public:
  FailingInput(const Bytes& bytes, std::uint64_t failing_from) : bytes_(bytes), failing_from_(failing_from) {}
  std::uint64_t Length() override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
    furthest_ = std::max(furthest_, offset + count);
    if (offset + count > failing_from_) return false;
    return MemoryPcxInput(bytes_).ReadAt(offset, into, count);
  }
  // The end of the furthest read asked for, failed or not.
  std::uint64_t furthest() const { return furthest_; }

 private:
  const Bytes& bytes_;
  std::uint64_t failing_from_;
  std::uint64_t furthest_ = 0;
};

TEST(WindowedRuns, AFileThatCannotBeReadFailsAsItDoesInOrder) {
  const Bytes data = Data({Random(3000, 0, 0xBF, 9)});
  for (const std::uint64_t failing_from : {std::uint64_t{0}, kDataAt + 10, kDataAt + 2999}) {
    SCOPED_TRACE("failing from " + std::to_string(failing_from));
    std::vector<std::uint8_t> out(3000);
    FailingInput in_order_input(data, failing_from);
    std::vector<std::uint8_t> work(64);
    run_length::Reader reader(in_order_input, work.data(), work.size(), kDataAt, data.size());
    EXPECT_EQ(reader.Fill(out.data(), out.size()), run_length::Decoded::kReadFailed);
    FailingInput input(data, failing_from);
    EXPECT_EQ(InWindows(input, data, out, 2, 100), run_length::Decoded::kReadFailed);
  }
}

// A file whose first chunk is read only once a later chunk has been: the
// threads that counted the chunks in between wait for the first one's
// count, spinning or asleep, until it comes or fails.
class FirstChunkLast final : public PcxInput {
 public:
  FirstChunkLast(const Bytes& bytes, std::uint64_t first_end, std::uint64_t later_from, bool first_fails)
      : bytes_(bytes), first_end_(first_end), later_from_(later_from), first_fails_(first_fails) {}
  std::uint64_t Length() override { return bytes_.size(); }
  bool ConcurrentReads() override { return true; }
  bool ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (offset < first_end_) {
      later_read_.wait(lock, [&] { return later_was_read_; });
      if (first_fails_) return false;
    } else if (offset >= later_from_ && !later_was_read_) {
      later_was_read_ = true;
      later_read_.notify_all();
    }
    return MemoryPcxInput(bytes_).ReadAt(offset, into, count);
  }

 private:
  const Bytes& bytes_;
  const std::uint64_t first_end_;
  const std::uint64_t later_from_;
  const bool first_fails_;
  std::mutex mutex_;
  std::condition_variable later_read_;
  bool later_was_read_ = false;
};

TEST(WindowedRuns, ThreadsWaitForAChunkReadLateAndAreWokenByIt) {
  const Bytes data = Data({Random(3000, 0, 0xFF, 16)});
  const std::size_t out_size = DecodedBytes(data);
  MemoryPcxInput in_order_input(data);
  std::vector<std::uint8_t> work(7);
  std::vector<std::uint8_t> in_order(out_size);
  run_length::Reader reader(in_order_input, work.data(), work.size(), kDataAt, data.size());
  ASSERT_EQ(reader.Fill(in_order.data(), in_order.size()), run_length::Decoded::kAll);
  constexpr std::size_t kChunk = 100;
  for (const bool first_fails : {false, true}) {
    SCOPED_TRACE(first_fails ? "the first chunk fails" : "the first chunk is read");
    // The fourth chunk is taken after the first, by another of the four
    // threads.
    FirstChunkLast input(data, kDataAt + kChunk, kDataAt + 3 * kChunk, first_fails);
    std::vector<std::uint8_t> out(out_size);
    WorkerTeam team(3);
    const run_length::Decoded decoded =
        run_length::DecodeInStretches(input, kDataAt, data.size(), out.data(), out.size(), kChunk, team);
    if (first_fails) {
      EXPECT_EQ(decoded, run_length::Decoded::kReadFailed);
    } else {
      ASSERT_EQ(decoded, run_length::Decoded::kAll);
      EXPECT_EQ(out, in_order);
    }
  }
}

// Pages of a few bytes, each made ready by whichever thread takes it.
class RecordedPages final : public FreshPages {
 public:
  static constexpr std::size_t kPage = 64;
  std::size_t PageBytes() const override { return kPage; }
  void MakeReady(std::uint8_t* from, std::size_t bytes) const override {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++made_ready_[{from, bytes}];
  }
  // How often each range was made ready.
  std::map<std::pair<std::uint8_t*, std::size_t>, int> made_ready() const { return made_ready_; }

 private:
  mutable std::mutex mutex_;
  mutable std::map<std::pair<std::uint8_t*, std::size_t>, int> made_ready_;
};

// Every page of the picture is made ready exactly once, whatever thread
// reaches it first, and nothing outside the picture: its part of the first
// and of the last page only.
TEST(WindowedRuns, EveryPageIsMadeReadyOnce) {
  const Bytes data = Data({Random(20000, 0, 0xFF, 15)});
  const std::size_t out_size = DecodedBytes(data);
  for (const std::size_t chunk : {std::size_t{65}, std::size_t{1000}}) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    MemoryPcxInput input(data);
    // One byte in, so that the picture begins and ends inside a page.
    std::vector<std::uint8_t> room(out_size + 2 * RecordedPages::kPage);
    std::uint8_t* const out = room.data() + (RecordedPages::kPage - reinterpret_cast<std::uintptr_t>(room.data()) % RecordedPages::kPage) + 1;
    RecordedPages pages;
    WorkerTeam team(7);
    ASSERT_EQ(run_length::DecodeInStretches(input, kDataAt, data.size(), out, out_size, chunk, team, run_length::kWholeChunk, &pages),
              run_length::Decoded::kAll);
    std::uint8_t* expected_from = out;
    for (const auto& [range, times] : pages.made_ready()) {
      EXPECT_EQ(range.first, expected_from);
      EXPECT_EQ(times, 1);
      const std::size_t to_page_end = RecordedPages::kPage - reinterpret_cast<std::uintptr_t>(range.first) % RecordedPages::kPage;
      EXPECT_EQ(range.second, std::min<std::size_t>(to_page_end, static_cast<std::size_t>(out + out_size - range.first)));
      expected_from = range.first + range.second;
    }
    EXPECT_EQ(expected_from, out + out_size);
  }
}

TEST(WindowedRuns, DataPastWhatFillsThePictureIsNotRead) {
  // Chunks of 100 bytes, and the picture filled by the literals of the
  // first eight; each of the two threads may have taken one chunk more
  // before it knew, and its decoding looks at most 128 bytes past a chunk.
  // The file cannot be read past the first stretch (twice the picture).
  const Bytes data = Data({Random(5000, 0, 0xBF, 10)});
  constexpr std::size_t kChunk = 100;
  constexpr std::size_t kChunksFilling = 8;
  constexpr std::size_t kLookPast = 128;
  std::vector<std::uint8_t> out(kChunksFilling * kChunk - 5);
  FailingInput input(data, kDataAt + 2 * kChunksFilling * kChunk + 1);
  ASSERT_EQ(InWindows(input, data, out, 2, kChunk), run_length::Decoded::kAll);
  EXPECT_LE(input.furthest(), kDataAt + (kChunksFilling + 2) * kChunk + kLookPast);
  EXPECT_EQ(out, Bytes(data.begin() + kDataAt, data.begin() + kDataAt + static_cast<std::ptrdiff_t>(out.size())));
}

// The fastest way of counting and decoding a stretch that this processor
// runs, against the plain one, on every way of cutting the data of the
// cases above: both ways of beginning, ends on both sides of a block of 64
// bytes, as much to read as the codes or more, and pictures too small for
// what the codes give.
class FastestSpanCoder : public ::testing::TestWithParam<RunsCase> {};

TEST_P(FastestSpanCoder, GivesWhatThePlainOneGives) {
  const run_length::SpanCoder fastest = run_length::ChosenSpanCoder();
  if (fastest == run_length::SpanCoder::kPlain) GTEST_SKIP() << "this processor has only the plain coder";
  const Bytes file = GetParam().data();
  const Bytes data(file.begin() + kDataAt, file.end());
  const std::size_t size = data.size();
  const std::size_t all = DecodedBytes(file) + 2 * run_length::kLongestRun;
  for (const std::size_t start : {std::size_t{0}, std::size_t{1}}) {
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                  std::size_t{129}, size / 2, size - 1, size}) {
      const std::size_t code_end = std::min(std::max(cut, start), size);
      if (start > code_end) continue;
      const run_length::SpanCount plain_count = run_length::CountSpanWith(run_length::SpanCoder::kPlain, data.data(), code_end);
      const run_length::SpanCount fast_count = run_length::CountSpanWith(fastest, data.data(), code_end);
      for (int way = 0; way < 2; ++way) {
        EXPECT_EQ(fast_count.bytes[way], plain_count.bytes[way]) << "ending at " << code_end << ", way " << way;
        EXPECT_EQ(fast_count.ends_in_run[way], plain_count.ends_in_run[way]) << "ending at " << code_end << ", way " << way;
      }
      for (const std::size_t readable : {code_end, std::min(code_end + 1, size), size}) {
        for (const std::size_t out_size : {all, all / 2, std::size_t{300}, std::size_t{64}, std::size_t{1}, std::size_t{0}}) {
          SCOPED_TRACE("codes " + std::to_string(start) + " to " + std::to_string(code_end) + ", readable " +
                       std::to_string(readable) + ", room " + std::to_string(out_size));
          // Exactly the room given: the address sanitizer catches a write past it.
          std::vector<std::uint8_t> plain(out_size, 0x5A);
          std::vector<std::uint8_t> fast(out_size, 0xA5);
          const std::size_t plain_done = run_length::DecodeSpanWith(run_length::SpanCoder::kPlain, data.data(), start,
                                                                    code_end, readable, plain.data(), plain.size());
          const std::size_t fast_done =
              run_length::DecodeSpanWith(fastest, data.data(), start, code_end, readable, fast.data(), fast.size());
          ASSERT_EQ(fast_done, plain_done);
          ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + static_cast<std::ptrdiff_t>(fast_done), plain.begin()));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Data, FastestSpanCoder, ::testing::ValuesIn(RunsCases()),
                         [](const ::testing::TestParamInfo<RunsCase>& param_info) { return param_info.param.name; });

// The counts of a stretch on their own, for each way it may begin.
TEST(CountSpan, CountsTheCodesForBothWaysOfBeginning) {
  struct Case {
    std::string name;
    Bytes data;
    std::uint64_t bytes[2];
    bool ends_in_run[2];
  };
  const Case cases[] = {
      {"Empty", {}, {0, 0}, {false, true}},
      {"Literal", {0x01}, {1, 0}, {false, false}},
      {"RunCount", {0xC5}, {5, 0}, {true, false}},
      {"Run", {0xC5, 0xC3}, {5, 3}, {false, true}},
      {"RunThenLiteral", {0xC5, 0x07, 0x08}, {6, 2}, {false, false}},
      {"LongRowOfHighBytes", Repeat({0xC2, 0xC4}, 50), {100, 200}, {false, true}},
      {"RowOfHighBytesEndingOdd", Repeat({0xC1}, 129), {65, 64}, {true, false}},
  };
  for (const Case& c : cases) {
    const run_length::SpanCount count = run_length::CountSpan(c.data.data(), c.data.size());
    for (int way = 0; way < 2; ++way) {
      EXPECT_EQ(count.bytes[way], c.bytes[way]) << c.name << ", way " << way;
      EXPECT_EQ(count.ends_in_run[way], c.ends_in_run[way]) << c.name << ", way " << way;
    }
  }
}

}  // namespace
}  // namespace pagima
