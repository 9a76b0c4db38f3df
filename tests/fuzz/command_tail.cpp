// The command tail: any bytes as the arguments of a run over a small tree
// of texts (the drive's root is the tree, so nothing outside it is within
// reach).
//   - the command line made of a tail has no lower-case letter, no CR or
//     NUL and no leading blank, and making it again changes nothing;
//   - the run ends with one of the program's statuses;
//   - every text is as it was; nothing is left in the tree but the texts,
//     their directories and whole pictures beside texts of the same stem;
//   - a batch run that reports success has written a picture.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "app/program_state.h"
#include "app/start_up.h"
#include "fake_host.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "pcx_test_support.h"
#include "platform/dos/dos_drive.h"

namespace pagima::fuzz {

namespace {

namespace fs = std::filesystem;

// Host path below the tree -> content.
const std::map<std::string, std::string> kTexts = {
    {"work/a.txt", "abc\r\n"},
    {"work/Long name.txt", "a long name\r\n"},
    {"work/\xD0\x9F\xD1\x80\xD0\xB8.txt", "\x8F\xE0\xA8\r\n"},  // Cyrillic in both
    {"work/empty.txt", ""},
    {"work/sub/b.doc", "b\r\nbb\r\n"},
    {"top.txt", "top\r\n"},
};
constexpr std::size_t kLongestTail = 512;

std::string Content(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tree, laid once for the whole fuzzing run and removed at its end.
class Tree {
 public:
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "pagima-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    for (const auto& [relative, text] : kTexts) {
      fs::create_directories((root_ / relative).parent_path());
      std::ofstream(root_ / relative, std::ios::binary) << text;
    }
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

// Checks what the run left, and removes the pictures for the next run.
bool CheckAndClearTree(const fs::path& root) {
  bool any_picture = false;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    const std::string relative = fs::relative(path, root).string();
    if (it->is_directory()) continue;
    const auto text = kTexts.find(relative);
    if (text != kTexts.end()) {
      PAGIMA_FUZZ_CHECK(Content(path) == text->second);
      continue;
    }
    PAGIMA_FUZZ_CHECK(path.extension() == ".pcx");
    bool beside_a_text = false;
    for (const auto& [text_path, content] : kTexts) {
      beside_a_text |= (root / text_path).parent_path() == path.parent_path() &&
                       fs::path(text_path).stem() == path.stem();
    }
    PAGIMA_FUZZ_CHECK(beside_a_text);
    const std::string bytes = Content(path);
    PAGIMA_FUZZ_CHECK(testing::DecodePcx(std::vector<unsigned char>(bytes.begin(), bytes.end())).ok);
    any_picture = true;
  }
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().extension() == ".pcx") fs::remove(it->path());
  }
  return any_picture;
}

}  // namespace

int CommandTail(const std::uint8_t* data, std::size_t size) {
  static Tree tree;
  const std::string tail = Bytes(data, std::min(size, kLongestTail));

  const std::string line = MakeCommandLine(tail);
  for (const char c : line) PAGIMA_FUZZ_CHECK(!(c >= 'a' && c <= 'z') && c != '\r' && c != '\0');
  PAGIMA_FUZZ_CHECK(line.empty() || line[0] != ' ');
  PAGIMA_FUZZ_CHECK(MakeCommandLine(line) == line);
  ProgramState parsed;
  parsed.CommandLine = line;
  const bool usage = line == "/?" || line == "?";
  if (!usage) ParseCommandLine(parsed);
  const bool batch = !usage && !parsed.CommandLine.empty();
  if (batch) PAGIMA_FUZZ_CHECK(parsed.CodePage >= 1 && parsed.CodePage <= kUtf8CodePage);

  VirtualDrive drive(tree.Root().string(), (tree.Root() / "work").string());
  FakeHost host(drive);
  const int status = RunProgram(host.platform, tail);
  PAGIMA_FUZZ_CHECK(status == kExitConverted || status == kExitFatal || status == kExitSkippedOrNotFound ||
                    status == kExitNoDisplay);
  const bool pictures = CheckAndClearTree(tree.Root());
  if (batch && status == kExitConverted) PAGIMA_FUZZ_CHECK(pictures);
  return 0;
}

}  // namespace pagima::fuzz

PAGIMA_FUZZ_ENTRY(pagima::fuzz::CommandTail)
