#include "app/host_run.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>

#include "app/conversions.h"
#include "convert/dos_file.h"
#include "app/fatal_error.h"
#include "convert/glyph_table.h"
#include "app/host_options.h"
#include "convert/pcx_writer.h"
#include "app/program_state.h"
#include "convert/utf8_lines.h"
#include "platform/cp866.h"
#include "platform/dos/host_files.h"
#include "platform/helper_threads.h"
#include "platform/hosts/console.h"
#include "platform/hosts/byte_stream.h"
#include "platform/hosts/input_spool.h"
#include "platform/processors.h"

namespace pagima {

namespace {

constexpr const char* kPrefix = "pagima: ";
// The picture of standard input in -d DIR is named after this.
constexpr const char* kStandardInputStem = "stdin";
constexpr const char* kStandardInputShown = "standard input";
constexpr const char* kToTerminal =
    "the picture is not written to a terminal: name a file with -o, or send standard output to a file or a pipe";
constexpr const char* kNoSuchFile = "no such file";
constexpr const char* kIsDirectory = "a directory, not a text";
constexpr const char* kTakenPicture = "not converted: an earlier FILE of this run makes the picture ";
constexpr const char* kOwnName = "not converted: its picture would take the text's own name";
constexpr const char* kInputUnread = "standard input could not be kept to be read: ";
constexpr const char* kProgressArrow = " -> ";
constexpr const char* kStandardOutputShown = "standard output";
constexpr const char* kNoteStart = "note: ";
constexpr const char* kLineFeedsOnlyNote =
    "this text has Linux line ends (LF without CR), so it was drawn as one line; "
    "draw it with -e utf-8, or convert it first with unix2dos (from the package dos2unix)";

// A text from standard input may be as long as the longest the limits
// allow: every line as wide as it may be, each cell of the widest UTF-8
// form, and a line end of two bytes.
constexpr std::uint64_t kMostCellBytes = 4;
constexpr std::uint64_t kLineEndBytes = 2;
constexpr std::uint64_t kMostInputBytes =
    static_cast<std::uint64_t>(kMaxLines) * (kMaxLineLength * kMostCellBytes + kLineEndBytes);

// The exit statuses from best to worst.
constexpr int kStatusOrder[] = {kExitConverted, kExitSkippedOrNotFound, kExitFatal};

int Worse(int a, int b) {
  const auto rank = [](int status) { return std::find(std::begin(kStatusOrder), std::end(kStatusOrder), status); };
  return rank(a) >= rank(b) ? a : b;
}

// One FILE of the command line and what became of it.
struct Job {
  std::string typed;        // as the user typed it
  bool from_input = false;  // "-": the text comes from standard input
  std::string picture;      // the picture's host path; empty: standard output
  // A refusal found before the conversion, and its status.
  std::string refusal;
  int refusal_status = kExitSkippedOrNotFound;

  std::string report;  // UTF-8 lines for the error stream
  int status = kExitConverted;
};

std::string ShownName(const Job& job) { return job.from_input ? kStandardInputShown : job.typed; }

std::string Line(const Job& job, const std::string& message) {
  return kPrefix + VisibleHostText(ShownName(job)) + ": " + message + "\n";
}

// "notes/letter.txt" gives "letter": the last component without its
// extension (a leading dot is part of the name).
std::string StemOf(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where the picture of `typed` goes; empty for standard output.
std::string PicturePath(const HostOptions& options, const std::string& typed) {
  if (options.output) return *options.output == kStandardStream ? std::string() : *options.output;
  const bool from_input = typed == kStandardStream;
  if (from_input && !options.output_directory) return {};
  const std::string name = (from_input ? std::string(kStandardInputStem) : StemOf(typed)) +
                           std::string(PictureExtension(options.format));
  if (!options.output_directory) return DirectoryOf(typed) + name;
  std::string directory = *options.output_directory;
  if (directory.back() != '/') directory += '/';
  return directory + name;
}

// One spelling of a path for comparing: absolute, without "." and "..".
std::string Spelling(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// The DOS name of the text a FILE names; empty, with the refusal, when it
// names none or a directory.
std::string TextOf(DriveFiles& files, const Job& job, std::string& refusal) {
  std::string dos_path;
  std::uint8_t attributes = 0;
  if (files.DosPathOfHostPath(job.typed, dos_path) != dos_error::kNone ||
      files.GetAttributes(dos_path, attributes) != dos_error::kNone) {
    refusal = kNoSuchFile;
    return {};
  }
  if ((attributes & dos_attr::kDirectory) != 0) {
    refusal = kIsDirectory;
    return {};
  }
  return dos_path;
}

// Every FILE with its picture, and the refusals that need no conversion:
// a picture to a terminal, a picture that an earlier FILE makes, a
// picture that is its own text.
std::vector<Job> PlanJobs(Platform& platform, const HostOptions& options) {
  std::vector<Job> jobs;
  std::set<std::string> pictures;
  const bool output_is_terminal = ::isatty(platform.standard_output) == 1;
  for (const std::string& typed : options.files) {
    Job job;
    job.typed = typed;
    job.from_input = typed == kStandardStream;
    job.picture = PicturePath(options, typed);
    if (job.picture.empty()) {
      if (output_is_terminal) job.refusal = kToTerminal;
    } else if (!job.from_input && Spelling(job.picture) == Spelling(typed)) {
      // Said of a text only: a name that reaches none is that refusal.
      std::string no_text;
      if (platform.files != nullptr) TextOf(*platform.files, job, no_text);
      job.refusal = no_text.empty() ? kOwnName : no_text;
    } else if (!pictures.insert(Spelling(job.picture)).second) {
      job.refusal = kTakenPicture + VisibleHostText(job.picture);
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Standard input read to its end, for the one FILE "-" that is to be
// converted; a text past the limits is refused with the limit it passed.
void SpoolInput(Platform& platform, std::vector<Job>& jobs, InputSpool& spool) {
  const auto job = std::find_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.from_input; });
  if (job == jobs.end() || !job->refusal.empty()) return;
  switch (spool.Fill(platform.standard_input, kMostInputBytes)) {
    case InputSpool::Outcome::kRead:
      return;
    case InputSpool::Outcome::kTooLong:
      job->refusal = RefusalMessage(
          {spool.LineEnds() > kMaxLines ? TextOutcome::kTooManyLines : TextOutcome::kLineTooLong, {}}, {});
      return;
    case InputSpool::Outcome::kFailed:
      job->refusal = kInputUnread + std::error_code(spool.Error(), std::generic_category()).message();
      job->refusal_status = kExitFatal;
      return;
  }
}

// Notes on a text converted: glyphs it lacked, and line ends a DOS code
// page does not take; each names its text, since the files of a run are
// converted side by side and their progress lines show only on a terminal.
void NoteOnText(const ProgramState& state, Job& job) {
  if (state.SourceReplacedCells > 0) {
    job.report += Line(job, kNoteStart + Cp866ToUtf8(ReplacedCellsSummary(state.SourceReplacedCells,
                                                                           state.SourceReplacedNamed)));
  }
  if (state.SourceHasLineFeedsOnly) job.report += Line(job, kNoteStart + std::string(kLineFeedsOnlyNote));
}

// Converts one FILE with the services of `platform` and a context of its
// own; what it has to say is kept in the job.
void ConvertJob(Platform& platform, const HostOptions& options, int spooled_input, bool show_progress, Job& job) {
  std::string refusal = job.refusal;
  job.status = job.refusal_status;
  if (refusal.empty()) {
    job.status = kExitConverted;
    try {
      const auto state = std::make_unique<ProgramState>();
      state->CommandLine = std::string(kStandardStream);
      state->CodePage = options.code_page;
      FillPcxHeaderConstants(state->PcxHeader);
      LoadSharedGlyphs(state->GlyphTable);
      LoadGlyphsOfCodePage(*state);
      if (job.from_input) {
        CheckDos(platform.files->AttachStandardInput(spooled_input));
        state->SourceName = HostFiles::kStandardInputDevice;
      } else {
        state->SourceName = TextOf(*platform.files, job, refusal);
      }
      if (!state->SourceName.empty()) {
        const ConversionOptions conversion_options{options.format, options.scale};
        SilentProgress progress;
        TextConversion conversion;
        if (job.picture.empty()) {
          DescriptorStream stream(platform.standard_output);
          conversion = ConvertTextToStream(platform, *state, conversion_options, stream, progress);
        } else {
          DosFile replacement = DosFile::CreateReplacementAtHostPath(*platform.files, job.picture);
          conversion = ConvertTextToPicture(platform, *state, conversion_options, replacement, progress);
        }
        refusal = conversion.outcome == TextOutcome::kIsPicture ? kOwnName
                                                                 : RefusalMessage(conversion, ShownName(job));
        if (refusal.empty()) {
          if (show_progress) {
            job.report += VisibleHostText(ShownName(job)) + kProgressArrow +
                          VisibleHostText(job.picture.empty() ? kStandardOutputShown : job.picture) + "\n";
          }
          NoteOnText(*state, job);
        }
      }
      if (!refusal.empty()) job.status = kExitSkippedOrNotFound;
    } catch (const std::system_error& failure) {
      // Standard output that takes no more (a reader gone, a full disk).
      refusal = kStandardOutputShown + (": " + failure.code().message());
      job.status = kExitFatal;
    } catch (...) {
      // In the host's words where there are some, after the picture when
      // it was the picture that failed.
      const std::string reason = HostReasonOfCurrentException();
      refusal = reason.empty() ? std::string(FatalMessage(FailureOfCurrentException())) : reason;
      if (FileOfCurrentException() == job.picture) refusal = VisibleHostText(job.picture) + ": " + refusal;
      job.status = kExitFatal;
    }
  }
  if (!refusal.empty()) job.report = Line(job, refusal) + job.report;
}

// The jobs, converted on as many threads as the processors the process
// may use (each with a file service of its own), reported in order. The
// helpers are the program's own, started with the cleaned-up signals held
// back; this thread converts too and writes each report once its job is
// done.
int ConvertAll(Platform& platform, const HostOptions& options, int spooled_input, std::vector<Job>& jobs) {
  const bool show_progress = !options.quiet && platform.console->ErrorIsTerminal();
  std::vector<std::unique_ptr<DriveFiles>> services;
  std::vector<Platform> platforms{platform};
  const std::size_t threads = platform.more_files ? std::min<std::size_t>(UsableProcessors(), jobs.size()) : 1;
  for (std::size_t i = 1; i < threads; ++i) {
    services.push_back(platform.more_files());
    Platform copy = platform;
    copy.files = services.back().get();
    // The memory service keeps readings of its own; the conversion asks
    // nothing of it.
    copy.memory = nullptr;
    platforms.push_back(copy);
  }
  HelperThreads helpers(static_cast<unsigned>(threads - 1), std::max<std::size_t>(jobs.size(), 1), 1,
                        [&](std::size_t index, unsigned slot) {
                          ConvertJob(platforms[slot], options, spooled_input, show_progress, jobs[index]);
                        });
  helpers.Offer(jobs.size());
  int status = kExitConverted;
  for (std::size_t index = 0; index < jobs.size(); ++index) {
    helpers.Collect(index);
    platform.console->WriteHostError(jobs[index].report);
    status = Worse(status, jobs[index].status);
  }
  return status;
}

}  // namespace

int RunHostCommandLine(Platform& platform, const std::vector<std::string>& arguments) {
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(arguments, options, error)) {
    platform.console->WriteHostError(kPrefix + VisibleHostText(error) + "\n");
    return kExitSkippedOrNotFound;
  }
  if (options.help) {
    WriteHostHelp(*platform.console);
    return kExitConverted;
  }
  if (options.version) {
    platform.console->Write(kVersionLine);
    platform.console->Write("\n");
    return kExitConverted;
  }
  std::vector<Job> jobs = PlanJobs(platform, options);
  InputSpool spool;
  SpoolInput(platform, jobs, spool);
  return ConvertAll(platform, options, spool.Descriptor(), jobs);
}

}  // namespace pagima
