/*
 * Turns a GNU-style argument list into a HostOptions record or one line of error text, and prints
 * the answer to --help. ParseHostOptions resets the record, runs getopt_long over the arguments,
 * hands each option's value to TakeValue, and lets CheckCombination judge the whole at the end.
 * The first problem stops the parse: a helper words the error, false travels back up, and the
 * record may be left partly filled. The parse works through getopt's global variables, so two
 * parses must not run at the same time.
 */
#include "app/host_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <iterator>

#include "convert/conversion_job.h"
#include "platform/hosts/console.h"

namespace pagima {

namespace {

// One accepted spelling of an encoding. `name` must be in lower case, because TakeValue lowers
// only the user's text before comparing the two.
struct EncodingName {
  std::string_view name;
  std::int16_t code_page;
};
// The names --encoding takes, and the DOS switch each stands for.
constexpr EncodingName kEncodings[] = {
    {"utf-8", kUtf8CodePage},  {"utf8", kUtf8CodePage},        {"cp866", kDos866CodePage},
    {"koi8", kKoi8CodePage},   {"koi8-r", kKoi8CodePage},      {"cp1251", kWin1251CodePage},
    {"windows-1251", kWin1251CodePage},
};
// Leaves out the other spellings utf8, koi8-r and windows-1251, which kEncodings accepts all the
// same.
constexpr const char* kEncodingChoices = "utf-8, cp866, koi8 or cp1251";
constexpr const char* kFormatChoices = "png, pbm or pcx";

// The leading ":" makes a missing value an answer of its own.
constexpr const char* kShortOptions = ":e:f:o:d:s:qh";
// getopt_long's answers for the options that have no short form.
constexpr int kVersionOption = 256;

// Each last field repeats the short letter, so both forms of an option reach the same case in the
// parse, and OptionName can find the long name from the letter. The entry of nulls marks the end
// for getopt_long.
constexpr option kLongOptions[] = {
    {"encoding", required_argument, nullptr, 'e'},
    {"format", required_argument, nullptr, 'f'},
    {"output", required_argument, nullptr, 'o'},
    {"output-dir", required_argument, nullptr, 'd'},
    {"scale", required_argument, nullptr, 's'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// How an option is named in a message: both of its forms.
std::string OptionName(int short_name) {
  for (const option& entry : kLongOptions) {
    // The null test passes over the closing entry, which has no name to append.
    if (entry.name != nullptr && entry.val == short_name) {
      std::string name = std::string("--") + entry.name;
      // 'e' gives "--encoding (-e)", while 256 gives "--version" alone, since that value is no
      // character.
      if (short_name < kVersionOption) name += std::string(" (-") + static_cast<char>(short_name) + ")";
      return name;
    }
  }
  return std::string("-") + static_cast<char>(short_name);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The argument getopt_long stopped at, as typed, without a value after "=".
std::string TypedOption(char* const* argv, int index) {
  // For a long option, getopt_long moves optind past the argument before it refuses it, so the
  // text stands one place back.
  const std::string typed = index >= 1 ? argv[index - 1] : "";
  // "--quiet=yes" becomes "--quiet". Without a "=" find returns npos, and substr then keeps the
  // whole text.
  return typed.substr(0, typed.find('='));
}

// The one line for an option getopt_long refused: `got` is its answer.
std::string RefusedOption(int got, char* const* argv) {
  const std::string typed = TypedOption(argv, optind);
  const std::string see = " (see pagima --help)";
  if (got == ':') return "option " + OptionName(optopt) + " needs a value" + see;
  // A long option that takes no value but was given one, such as --quiet=yes, leaves its own
  // letter in optopt.
  if (optopt != 0 && typed.rfind("--", 0) == 0) return "option " + OptionName(optopt) + " takes no value" + see;
  if (optopt != 0) return "unknown option " + Quoted(std::string("-") + static_cast<char>(optopt)) + see;
  // optopt is 0 when a long name fits no entry or fits several: --out could be --output or
  // --output-dir. There is no letter to show then, so the typed text is quoted.
  return "unknown or ambiguous option " + Quoted(typed) + see;
}

// Changes A to Z only and ignores the locale, so the bytes of other letters pass through as they
// are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

// Stores the value of one option, or fills `error` and returns false. An option given twice simply
// overwrites its earlier value, so the last one counts.
bool TakeValue(int option_name, std::string_view value, HostOptions& options, std::string& error) {
  switch (option_name) {
    case 'e': {
      const auto* found = std::find_if(std::begin(kEncodings), std::end(kEncodings),
                                       [&](const EncodingName& e) { return e.name == Lower(value); });
      if (found == std::end(kEncodings)) {
        error = "unknown encoding " + Quoted(value) + " for " + OptionName(option_name) + ": " + kEncodingChoices;
        return false;
      }
      options.code_page = found->code_page;
      return true;
    }
    // FormatOfName passes PictureFormatNamed an extension with its dot, so a value such as ".png"
    // has to be turned away here, before that function sees it.
    case 'f': {
      // The format's own name only, not its extension.
      const std::optional<PictureFormat> found = value.rfind('.', 0) == 0 ? std::nullopt : PictureFormatNamed(value);
      if (!found) {
        error = "unknown format " + Quoted(value) + " for " + OptionName(option_name) + ": " + kFormatChoices;
        return false;
      }
      options.format = *found;
      return true;
    }
    case 's': {
      unsigned scale = 0;
      const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), scale);
      // from_chars stops at the first character it cannot use, so `end` must be compared too: "4x"
      // reads as 4 and is refused for the rest. An empty value, "-1" and a number too large for
      // unsigned come back with an error code.
      if (failed != std::errc() || end != value.data() + value.size() || scale < 1 || scale > kMostScale) {
        error = OptionName(option_name) + " takes a whole number from 1 to " + std::to_string(kMostScale) + ", not " +
                Quoted(value);
        return false;
      }
      options.scale = scale;
      return true;
    }
    case 'o':
    case 'd':
      // An empty name would still count as given in CheckCombination, which asks only whether the
      // option holds a value.
      if (value.empty()) {
        error = OptionName(option_name) + " needs a name, not an empty one";
        return false;
      }
      (option_name == 'o' ? options.output : options.output_directory) = std::string(value);
      return true;
    default:
      return true;
  }
}

// The format an -o name's extension stands for.
std::optional<PictureFormat> FormatOfName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Only a dot in the last part of the path starts an extension. "out.d/letter" has a slash after
  // its last dot and gives no format, while "out.d/letter.pcx" passes on ".pcx".
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return std::nullopt;
  return PictureFormatNamed(name.substr(dot));
}

// What the options ask of the files named, checked before anything is read.
bool CheckCombination(HostOptions& options, bool format_given, std::string& error) {
  // --help and --version need no FILE, so they leave before the rules below could refuse them.
  if (options.help || options.version) return true;
  if (options.files.empty()) {
    error = "no FILE to convert (see pagima --help)";
    return false;
  }
  if (options.output && options.output_directory) {
    error = OptionName('o') + " and " + OptionName('d') + " cannot be given together";
    return false;
  }
  // Counts names as given, so the same FILE named twice is refused with -o as well.
  if (options.output && options.files.size() > 1) {
    error = OptionName('o') + " names the picture of one FILE, and " + std::to_string(options.files.size()) +
            " were given (use " + OptionName('d') + " for several)";
    return false;
  }
  // The stream can be read to its end only once, and a second "-" would find nothing left.
  if (std::count(options.files.begin(), options.files.end(), kStandardStream) > 1) {
    error = "standard input (-) can be named once only";
    return false;
  }
  // An explicit -f wins: "-f pbm -o a.png" stays PBM. Without -f, "-o a.pcx" chooses PCX, and a
  // name that yields no format leaves the PNG set at the start. "-" is a stream and has no
  // extension to ask.
  if (!format_given && options.output && *options.output != kStandardStream) {
    if (const std::optional<PictureFormat> chosen = FormatOfName(*options.output)) options.format = *chosen;
  }
  return true;
}

// The answer to --help: the program as a Linux command sees it, both of
// its command lines. The usage text of /? stays as it is.
constexpr const char* kHostHelpLines[] = {
    "Usage: pagima [OPTION]... FILE...           convert texts into pictures",
    "       pagima /D|/K|/W|/U NAME-OR-MASK      the DOS command line (PCX pictures)",
    "       pagima                               open the full-screen dialogue",
    "       pagima /?                            the DOS usage text (waits for a key)",
    "",
    "A command line whose first argument begins with - is read as options and",
    "names, the way GNU tools read theirs (-- ends the options: pagima -- *.txt):",
    "  -e, --encoding=ENC    utf-8 (default), cp866, koi8 or cp1251: drawn as /U,",
    "                        /D, /K and /W draw",
    "  -f, --format=FMT      png (default), pbm or pcx; an -o name's extension",
    "                        (.png, .pbm, .pcx) chooses too",
    "  -o, --output=PATH     with one FILE: the picture's path; - writes the picture",
    "                        to standard output",
    "  -d, --output-dir=DIR  pictures go into DIR, an existing directory, each",
    "                        named after its text",
    "  -s, --scale=N         each pixel drawn as N x N (1 to 8)",
    "  -q, --quiet           no progress lines",
    "  -h, --help            this text;  --version  the release",
    "  FILE -                reads the text from standard input",
    "Every FILE is converted, several at once on the processors the program may",
    "use; a refusal or failure on one is reported and the others go on. Each",
    "picture is named after its text with the format's extension (letter.png),",
    "beside the text or in DIR, and replaces an older picture only once it is",
    "complete. The picture of standard input goes to standard output unless -o",
    "or -d names a place (in DIR it is stdin.png); it is never written to a",
    "terminal. Messages go to standard error, one line each; nothing but the",
    "picture goes to standard output.",
    "",
    "DOS command line: a slash, the code-page letter (either case), one blank, the",
    "name:",
    "  /D  texts in DOS-866 (CP866)",
    "  /K  texts in KOI-8",
    "  /W  texts in WIN-1251 (CP1251)",
    "  /U  texts in UTF-8: lines end in LF or CR LF, tabs stop every 8 columns, and",
    "      every character of CP866, KOI8-R and CP1251 is drawn with its own glyph",
    "Names: a host path (relative or absolute, long names, UTF-8) or a DOS path",
    "(drive C: is /, so C:\\TMP\\A.TXT is /tmp/a.txt). A mask with * and ? converts",
    "every match, at most 127 a run: pagima /D '*.txt'; names the shell has",
    "expanded from an unquoted mask are converted one by one.",
    "Each picture is written beside its text as NAME.pcx, replacing an older one.",
    "",
    "In cp866, koi8 and cp1251 (/D, /K, /W) lines end in CR LF; a text with LF",
    "alone is drawn as one line (convert it with unix2dos, from the package dos2unix,",
    "or use utf-8 or /U). A text may have at most 2730 lines of at most 4095",
    "characters.",
    "Real KOI8-R, CP1251 and CP866 texts are drawn with the DOS glyphs of /K, /W",
    "and /D, so some of their bytes come out as other characters (a note names",
    "them); to draw such a text as meant, turn it into UTF-8 first:",
    "  iconv -f KOI8-R -t UTF-8 letter.txt | pagima -o letter.png -",
    "",
    "Any other command line opens the dialogue (in Russian, 640 x 480) in a",
    "window: it needs a graphical display (X11 or Wayland: DISPLAY or",
    "WAYLAND_DISPLAY) and the package pagima-window. Started on one existing",
    "text, it begins with that text on its query line.",
    "",
    "Exit status: 0 every file converted, or the dialogue left; 1 a failure (a",
    "file could not be read or written); 2 a bad option, nothing matched, or a",
    "file refused (too long, too wide, empty, not found, more than 127 matched);",
    "4 the dialogue was asked for and no display could be opened. With several",
    "FILEs the worst counts: 1 before 2 before 0.",
    "",
    "More: man pagima",
};

}  // namespace

// The line break is added here, so the entries of kHostHelpLines must not carry one.
void WriteHostHelp(Console& console) {
  for (const char* line : kHostHelpLines) {
    console.Write(line);
    console.Write("\n");
  }
}

// Expects the arguments without the program's name. On true the record is complete and its
// combination checked; on false `error` holds the line to show and the record should not be used.
bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options, std::string& error) {
  options = HostOptions{};
  options.code_page = kUtf8CodePage;
  options.format = PictureFormat::kPng;
  error.clear();
  // getopt_long reorders what it is given: it gets copies, and a fresh
  // start (optind 0 also resets its own state between calls).
  std::vector<std::string> copies(arguments.begin(), arguments.end());
  // These pointers lead into `program` and `copies`, so neither may grow or be reassigned until
  // the parse is over. getopt_long swaps the pointers, not the strings.
  std::vector<char*> argv;
  std::string program = "pagima";
  // getopt_long starts at index 1, so a name must fill the first place or the first real argument
  // would be skipped.
  argv.push_back(program.data());
  for (std::string& argument : copies) argv.push_back(argument.data());
  // Closes the list with a null as main's own argv has it; argc below leaves it out.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size() - 1);
  optind = 0;
  // Keeps getopt_long from printing messages of its own, since RefusedOption words the one line.
  opterr = 0;
  // options.format holds PNG from the start, so the value alone cannot tell whether the user asked
  // for it.
  bool format_given = false;
  // GNU order: options may stand after the names too, up to "--".
  for (;;) {
    int index = -1;
    const int got = ::getopt_long(argc, argv.data(), kShortOptions, kLongOptions, &index);
    if (got == -1) break;
    switch (got) {
      case '?':
      case ':':
        error = RefusedOption(got, argv.data());
        return false;
      case 'q':
        options.quiet = true;
        break;
      case 'h':
        // The parse goes on after --help, so a bad option later on the line is still reported: "-h
        // -s 9x" fails.
        options.help = true;
        break;
      case kVersionOption:
        options.version = true;
        break;
      default:
        if (got == 'f') format_given = true;
        // optarg points into `copies`, which end with this call. TakeValue stores names as strings
        // of their own, so nothing in the record refers back to them.
        if (!TakeValue(got, optarg != nullptr ? optarg : "", options, error)) return false;
        break;
    }
  }
  // What remains from optind on are the names, in their given order: "a.txt -q b.txt" leaves a.txt
  // and b.txt. After "--" a name may itself begin with a dash.
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[static_cast<std::size_t>(i)]);
  return CheckCombination(options, format_given, error);
}

}  // namespace pagima
