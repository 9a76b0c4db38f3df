// The host command line: options in the manner of GNU tools, read with
// getopt_long, and the help text that describes both command lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/picture_format.h"

namespace pagima {

class Console;

inline constexpr const char* kVersionLine = "PAGIMA " PAGIMA_VERSION;

// The FILE that stands for standard input, and the -o that stands for
// standard output.
inline constexpr std::string_view kStandardStream = "-";

struct HostOptions {
  std::int16_t code_page = 0;  // set from --encoding; UTF-8 unless given
  PictureFormat format = PictureFormat::kPng;
  std::optional<std::string> output;            // -o: a path, or "-"
  std::optional<std::string> output_directory;  // -d
  unsigned scale = 1;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

// Reads the arguments after the program's name. False, with `error` set to
// one line (without its end) that names the option or value at fault,
// when they are not a command the program can carry out.
bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options, std::string& error);

// The answer to --help, one line an element.
void WriteHostHelp(Console& console);

}  // namespace pagima
