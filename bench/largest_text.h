// The largest text the converter takes: 2730 lines of 4095 printable bytes
// of CP866 (blank, ASCII, Cyrillic letters, box drawing), mixed at random
// with a fixed seed, so every run measures the same text.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace pagima::bench {

inline constexpr int kLargestLines = 2730;
inline constexpr int kLargestLineLength = 4095;

inline void WriteLargestText(const std::string& path) {
  std::vector<unsigned char> alphabet;
  for (int c = 32; c < 127; ++c) alphabet.push_back(static_cast<unsigned char>(c));
  for (int c = 128; c < 256; ++c) alphabet.push_back(static_cast<unsigned char>(c));
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::ofstream out(path, std::ios::binary);
  std::string line(kLargestLineLength, ' ');
  for (int i = 0; i < kLargestLines; ++i) {
    for (char& c : line) c = static_cast<char>(alphabet[pick(random)]);
    out << line << "\r\n";
  }
}

// The largest text of the UTF-8 mode: 2730 lines of 4095 cells, ASCII and
// Cyrillic letters (Ё and ё among them) mixed at random with a few tabs,
// each line ended by a line feed; the same picture size as the largest
// DOS-866 text.
inline void WriteLargestUtf8Text(const std::string& path) {
  std::vector<std::string> alphabet;
  for (int c = 32; c < 127; ++c) alphabet.emplace_back(1, static_cast<char>(c));
  const std::string cyrillic = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";
  for (std::size_t at = 0; at < cyrillic.size(); at += 2) alphabet.push_back(cyrillic.substr(at, 2));
  constexpr std::size_t kTabStop = 8;
  constexpr unsigned kOneTabIn = 64;  // characters
  std::mt19937 random(20261225);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<unsigned> tab(0, kOneTabIn - 1);
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (int i = 0; i < kLargestLines; ++i) {
    line.clear();
    for (std::size_t cells = 0; cells < static_cast<std::size_t>(kLargestLineLength);) {
      const std::size_t stop = (cells / kTabStop + 1) * kTabStop;
      if (tab(random) == 0 && stop <= static_cast<std::size_t>(kLargestLineLength)) {
        line += '\t';
        cells = stop;
        continue;
      }
      line += alphabet[pick(random)];
      ++cells;
    }
    out << line << "\n";
  }
}

// A temporary directory that holds the largest text as big.txt and the
// largest UTF-8 text as big-utf8.txt, removed with everything in it at the
// end.
struct LargestTextWorkspace {
  std::string dir;
  LargestTextWorkspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pagima-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    WriteLargestText(dir + "/big.txt");
    WriteLargestUtf8Text(dir + "/big-utf8.txt");
  }
  ~LargestTextWorkspace() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  LargestTextWorkspace(const LargestTextWorkspace&) = delete;
  LargestTextWorkspace& operator=(const LargestTextWorkspace&) = delete;
};

}  // namespace pagima::bench
