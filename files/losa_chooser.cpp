#include "files/losa_chooser.h"

#include <array>
#include <cstdlib>

#include "files/diva_paths.h"
#include "files/fatr_listing.h"
#include "input/poin_editor.h"
#include "platform/bounded_array.h"
#include "platform/cp866.h"
#include "platform/cp866_literal.h"
#include "platform/dos/host_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/memory.h"
#include "screen/anvo_text.h"

namespace pagima {

namespace {

constexpr std::uint32_t kGeneralMemoryNeeded = 32768;
constexpr std::uint32_t kStringMemoryNeeded = 16384;

// Listing statuses the chooser tells apart.
constexpr std::int16_t kListMemoryShort = 0;
constexpr std::int16_t kListNothingMatched = 7;
constexpr std::int16_t kSplitMemoryShort = 0;
constexpr std::int16_t kSplitDone = -1;
constexpr std::int16_t kSplitRefusedName = 5;

// Filters of the listings: the directories (keep the entries with no bit
// but directory and read-only, so that hidden ones, the host's dot-entries,
// are passed by as in every listing); every kind of entry.
constexpr std::uint16_t kDirectoriesOnly = 0x1511;
constexpr std::uint16_t kEveryEntry = 63;
// Flags up to this are a search attribute of their own, without a filter.
constexpr std::uint16_t kLastSearchAttribute = 255;
constexpr std::int16_t kDetailLevel = 3;
constexpr std::int16_t kBackupLevel = 2;
constexpr std::int16_t kDetailEntries = 2;

constexpr std::size_t kNameWidth = 12;
// Positions (from 1) in an entry of level 2 and up.
constexpr std::size_t kNameFieldStart = 2;
constexpr std::size_t kAttributeStart = 15;
constexpr std::size_t kSizeStart = 22;
constexpr std::size_t kSizeWidth = 9;
// Attribute letters in their order A P M S H R; "." where absent.
constexpr std::size_t kDirectoryLetter = 2;
constexpr std::size_t kLabelLetter = 3;
constexpr std::size_t kReadOnlyLetter = 6;

constexpr const char* kBackupExtension = ".bak";
// On the long-name row: after a directory's name, and for a character that
// the screen font cannot draw.
constexpr const char* kDirectoryMark = "/";
// On the left-out row: the number of files the menu could not take, then
// how many it takes.
constexpr std::string_view kLeftOutStart = "Файлов не показано: "_cp866;
constexpr std::string_view kLeftOutMiddle = " (меню вмещает не более "_cp866;
constexpr std::string_view kLeftOutEnd = ")"_cp866;
// A listing that stopped at the most entries it may take.
constexpr std::int16_t kListFull = -2;
constexpr char kUnwritableMark = '?';

// Indices of the settings (the option string's characters, from 1).
namespace setting {
constexpr int kScreenMode = 1;
constexpr int kBackground = 2;
constexpr int kForeground = 3;
constexpr int kRow = 4;
constexpr int kColumn = 5;
constexpr int kLength = 6;
constexpr int kMenuRows = 7;
constexpr int kMenuTop = 8;
constexpr int kMenuLeft = 9;
constexpr int kMenuSelectAction = 10;
constexpr int kMenuCancelAction = 11;
constexpr int kMenuSaveFlag = 12;
constexpr int kMenuLevel = 13;
constexpr int kWritePosition = 14;
constexpr int kReadPosition = 15;
constexpr int kListLevel = 16;
constexpr int kFlagsLow = 17;
constexpr int kFlagsHigh = 18;
constexpr int kListAgain = 19;
constexpr int kDirectories = 20;
constexpr int kMostFiles = 21;
constexpr int kMostDirectories = 22;
constexpr int kRefuseReadOnly = 23;
}  // namespace setting

// The query line takes what a user of the host types: a host path or
// name, relative or absolute, with "/" or "\\", with long, blank or
// Cyrillic components, or a mask over one. It becomes the DOS path of the
// same place, so that the menu and the conversion see DOS names and aliases
// only; a DOS path is its own translation. A last name that does not exist
// is kept as typed after its directory, and is then reported as missing
// like a typed DOS name; text that reaches no directory stays as typed.
std::string DosFormOfTypedText(Platform& platform, const std::string& text) {
  // A path with a drive letter is a DOS path, in which "/" separates
  // nothing: the split refuses it ("C:/x.txt") as DOS did.
  constexpr std::size_t kDriveColon = 1;
  if (text.size() > kDriveColon && text[kDriveColon] == ':' && text.find('/') != std::string::npos) return text;
  // Typed in CP866; host paths are UTF-8.
  const std::string host = Cp866ToUtf8(text);
  std::string dos;
  if (platform.files->DosPathOfHostPath(host, dos) == dos_error::kNone) return dos;
  const std::size_t separator = text.find_last_of("/\\");
  if (separator == std::string::npos) return text;
  // The directory alone, through a mask of everything in it.
  if (platform.files->DosPathOfHostPath(Cp866ToUtf8(text.substr(0, separator + 1)) + "*", dos) == dos_error::kNone) {
    return dos.substr(0, dos.size() - 1) + text.substr(separator + 1);
  }
  return text;
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

std::string Padded(std::string text) {
  if (text.size() < kNameWidth) text.resize(kNameWidth, ' ');
  return text;
}

// Letter `n` (from 1) of an entry's attributes; "." when the entry is too
// short to hold it.
char AttributeLetter(const std::string& entry, std::size_t n) {
  const std::size_t at = kAttributeStart + n - 2;
  return at < entry.size() ? entry[at] : '.';
}

class Chooser {
 public:
  Chooser(Platform& platform, ChooserScreen& screen, std::int16_t mode, std::string& name, std::string& options,
          std::int16_t& backup, std::int16_t& not_found, std::int16_t& status)
      : platform_(platform),
        screen_(screen),
        mode_(mode),
        name_(name),
        options_(options),
        backup_(backup),
        not_found_(not_found),
        status_(status) {}

  void Run();

 private:
  enum class Next { kQueryLine, kListing, kChosen, kReturn, kEnd };

  std::int16_t& S(int i) { return settings_[static_cast<std::size_t>(i)]; }
  void End(std::int16_t status) { status_ = status; }

  Next QueryLine();
  Next Listing();
  Next ChosenEntry();
  Next Return();
  void Redraw();
  void Move();
  // The host name of menu entry `index` on the long-name row; the counts
  // of files and directories in the menu tell a directory from a file.
  void ShowLongName(std::int16_t index, std::int16_t files, std::int16_t dirs);
  void WriteLongName(const std::string& text);
  // The row that says how many matches of the query the menu has not
  // taken, and its wiping.
  void ShowLeftOut(int left_out);
  void WipeLeftOut();
  int CountMatches(std::uint16_t flags);
  std::string NameField(const std::string& entry);
  std::string PreselectField(const std::string& entry);
  bool Split(const std::string& path, std::string& dir, std::string& name, std::string& ext,
             std::int16_t positive_status);
  // The typed text (in DOS form) into the current directory and the mask.
  bool SplitQuery(const std::string& text);
  void Backup();

  Platform& platform_;
  ChooserScreen& screen_;
  std::int16_t mode_;
  std::string& name_;
  std::string& options_;
  std::int16_t& backup_;
  std::int16_t& not_found_;
  std::int16_t& status_;

  std::array<std::int16_t, kChooserSettings + 1> settings_{};
  std::string colours_;
  std::string query_;
  std::string dir_;        // the current directory, "C:\...\"
  std::string mask_name_;  // the typed name and extension, the mask while walking
  std::string mask_ext_;
  std::string pending_;    // the directory just left, preselected once
  std::string chosen_dir_, chosen_name_, chosen_ext_;
  BoundedArray<std::string> combined_{0, 0};
  BoundedArray<std::string> directories_{0, 0};
  std::string details_;    // the detail entry of the chosen file
  std::int16_t index_ = 1;
  bool listed_again_ = false;
  std::size_t left_out_width_ = 0;  // of the note on the left-out row
};

void Chooser::Run() {
  // A host without memory limits (no memory service) always passes.
  if (!HasFreeMemory(platform_.memory, kGeneralMemoryNeeded, kStringMemoryNeeded)) {
    return End(chooser_status::kMemoryShort);
  }
  if (mode_ == 0 || options_.size() < kChooserSettings) return End(chooser_status::kBadArguments);
  for (std::size_t i = 1; i <= kChooserSettings; ++i) settings_[i] = static_cast<signed char>(options_[i - 1]);
  if (options_.size() == kChooserOptionsWithColours) colours_ = options_.substr(kChooserSettings);
  combined_ = BoundedArray<std::string>(0, S(setting::kMostFiles) + S(setting::kMostDirectories) + 4);
  directories_ = BoundedArray<std::string>(0, std::max<int>(S(setting::kMostDirectories), kDetailEntries));

  Next next = Next::kQueryLine;
  while (next != Next::kEnd) {
    switch (next) {
      case Next::kQueryLine:
        next = QueryLine();
        break;
      case Next::kListing:
        next = Listing();
        break;
      case Next::kChosen:
        next = ChosenEntry();
        break;
      case Next::kReturn:
        next = Return();
        break;
      case Next::kEnd:
        break;
    }
  }
}

bool Chooser::Split(const std::string& path, std::string& dir, std::string& name, std::string& ext,
                    std::int16_t positive_status) {
  std::int16_t status = 0;
  SplitPath(platform_, path, dir, name, ext, status);
  if (status == kSplitMemoryShort) {
    End(chooser_status::kMemoryShort);
    return false;
  }
  if (status > 0) {
    End(positive_status);
    return false;
  }
  return true;
}

bool Chooser::SplitQuery(const std::string& text) {
  std::int16_t status = 0;
  SplitPath(platform_, text, dir_, mask_name_, mask_ext_, status);
  const std::size_t cut = text.find_last_of("\\:");
  const std::string mask = text.substr(cut == std::string::npos ? 0 : cut + 1);
  if (status == kSplitRefusedName && HasWildcard(mask)) {
    // A mask over long, blank or Cyrillic names is one the drive matches,
    // though the name checks refuse it: its directory must pass them.
    std::string dir, name, ext;
    SplitPath(platform_, text.substr(0, cut + 1) + "*", dir, name, ext, status);
    if (status == kSplitDone) {
      dir_ = dir;
      mask_name_ = AsciiLower(mask);
      mask_ext_ = mask.find('.') == std::string::npos ? "." : "";
    } else if (status > 0) {
      status = kSplitRefusedName;
    }
  }
  if (status == kSplitMemoryShort) {
    End(chooser_status::kMemoryShort);
    return false;
  }
  if (status > 0) {
    End(chooser_status::kNoPath);
    return false;
  }
  return true;
}

void Chooser::Redraw() {
  const auto width = static_cast<std::size_t>(std::abs(S(setting::kLength)));
  const std::string tail = query_.size() > width ? query_.substr(query_.size() - width) : query_;
  std::int16_t status = 0;
  for (const std::string& text : {std::string(width, ' '), tail}) {
    WriteText(platform_, screen_.font, text, S(setting::kRow), S(setting::kColumn), S(setting::kForeground),
              S(setting::kBackground), S(setting::kScreenMode), status);
  }
}

Chooser::Next Chooser::QueryLine() {
  // Each new edit starts from the caller's text, not from where the walk
  // went.
  query_ = name_;
  std::int16_t result = 0;
  EditLine(platform_, screen_.font, query_, S(setting::kRow), S(setting::kColumn), S(setting::kLength),
           S(setting::kForeground), S(setting::kBackground), S(setting::kScreenMode), result);
  if (query_.empty()) {
    End(chooser_status::kLineEmptied);
    return Next::kEnd;
  }
  if (!SplitQuery(DosFormOfTypedText(platform_, query_))) return Next::kEnd;
  not_found_ = 0;
  pending_.clear();
  query_ = dir_ + mask_name_ + mask_ext_;
  Redraw();
  return Next::kListing;
}

std::string Chooser::NameField(const std::string& entry) {
  if (S(setting::kListLevel) == 1) return entry;
  return entry.size() > kNameFieldStart - 1 ? entry.substr(kNameFieldStart - 1, kNameWidth) : std::string();
}

std::string Chooser::PreselectField(const std::string& entry) {
  // Levels below 2 compare the whole entry; a level-0 row then never equals
  // a bare name, so nothing is preselected there.
  if (S(setting::kListLevel) < 2) return entry;
  return NameField(entry);
}

Chooser::Next Chooser::Listing() {
  std::int16_t files = S(setting::kMostFiles);
  std::int16_t file_status = 0;
  auto flags = static_cast<std::uint16_t>(S(setting::kFlagsLow) + 256 * S(setting::kFlagsHigh));
  // A file named on its own is listed whatever its attributes: a hidden
  // one (a dot-file) is passed by only by masks.
  if (!HasWildcard(query_) && flags <= kLastSearchAttribute) flags |= dos_attr::kHidden;
  ListDirectory(platform_, combined_, files, S(setting::kListLevel), flags, query_, file_status);
  if (file_status == kListMemoryShort) {
    End(chooser_status::kMemoryShort);
    return Next::kEnd;
  }
  if (file_status == kListNothingMatched && !HasWildcard(query_)) {
    not_found_ = -1;
    return Next::kReturn;
  }

  std::int16_t dirs = 0;
  std::int16_t dir_status = kListNothingMatched;
  if (S(setting::kDirectories) != 0) {
    dirs = S(setting::kMostDirectories);
    ListDirectory(platform_, directories_, dirs, S(setting::kListLevel), kDirectoriesOnly, dir_ + "*.*", dir_status);
    if (dir_status == kListMemoryShort) {
      End(chooser_status::kMemoryShort);
      return Next::kEnd;
    }
  }
  const auto total = static_cast<std::int16_t>(files + dirs);
  if (file_status > 0 && dir_status > 0) {
    End(file_status == kListNothingMatched ? chooser_status::kBadName : chooser_status::kNoPath);
    return Next::kEnd;
  }

  index_ = 1;
  if (files == 1 && dirs == 0) return Next::kChosen;

  std::int16_t& remembered = S(mode_ < 0 ? setting::kWritePosition : setting::kReadPosition);
  if (remembered < 1 || remembered > total) remembered = 1;
  std::int16_t selected = remembered;

  for (int k = 1; k <= dirs; ++k) {
    if (S(setting::kDirectories) < 0) {
      // Directories first: the file at k steps aside to the end.
      combined_[files + k] = std::move(combined_[k]);
      combined_[k] = directories_[k];
    } else {
      combined_[files + k] = directories_[k];
    }
  }
  if (!pending_.empty()) {
    for (int i = 1; i <= total; ++i) {
      if (PreselectField(combined_[i]) == pending_) {
        selected = static_cast<std::int16_t>(i);
        break;
      }
    }
  }

  std::int16_t result = 0;
  MenuHighlight show_long_name;
  if (screen_.long_names.row > 0) {
    show_long_name = [this, files, dirs](std::int16_t index) { ShowLongName(index, files, dirs); };
  }
  const int left_out = file_status == kListFull && screen_.left_out.row > 0 ? CountMatches(flags) - files : 0;
  if (left_out > 0) ShowLeftOut(left_out);
  ShowMenu(platform_, screen_.font, screen_.mouse_present, screen_.saves, screen_.mouse, combined_, total,
           S(setting::kMenuRows), S(setting::kMenuTop), S(setting::kMenuLeft), S(setting::kMenuSelectAction),
           S(setting::kMenuCancelAction), S(setting::kMenuSaveFlag), S(setting::kMenuLevel), selected,
           S(setting::kScreenMode), colours_, result, show_long_name);
  if (screen_.long_names.row > 0) WriteLongName("");
  if (left_out > 0) WipeLeftOut();
  if (result == menu_result::kCancelled) return Next::kQueryLine;
  if (result < 0) {
    End(chooser_status::kMemoryShort);
    return Next::kEnd;
  }
  index_ = result;
  return Next::kChosen;
}

int Chooser::CountMatches(std::uint16_t flags) {
  FindData area;
  int count = 0;
  const auto attributes = static_cast<std::uint8_t>(flags & kLastSearchAttribute);
  for (DosError error = platform_.files->FindFirst(query_, attributes, area); error == dos_error::kNone;
       error = platform_.files->FindNext(area)) {
    ++count;
  }
  return count;
}

void Chooser::ShowLeftOut(int left_out) {
  const LeftOutRow& place = screen_.left_out;
  const std::string note = std::string(kLeftOutStart) + std::to_string(left_out) + std::string(kLeftOutMiddle) +
                           std::to_string(S(setting::kMostFiles)) + std::string(kLeftOutEnd);
  left_out_width_ = note.size();
  std::int16_t status = 0;
  WriteText(platform_, screen_.font, note, place.row, place.column, place.foreground, place.background,
            S(setting::kScreenMode), status);
}

void Chooser::WipeLeftOut() {
  const LeftOutRow& place = screen_.left_out;
  std::int16_t status = 0;
  WriteText(platform_, screen_.font, std::string(left_out_width_, ' '), place.row, place.column, place.wipe,
            place.wipe, S(setting::kScreenMode), status);
}

void Chooser::WriteLongName(const std::string& text) {
  const LongNameRow& place = screen_.long_names;
  std::int16_t status = 0;
  for (const std::string& shown : {std::string(place.width, ' '), ElideMiddle(text, place.width)}) {
    WriteText(platform_, screen_.font, shown, place.row, place.column, place.foreground, place.background,
              S(setting::kScreenMode), status);
  }
}

void Chooser::ShowLongName(std::int16_t index, std::int16_t files, std::int16_t dirs) {
  std::string field = NameField(combined_[index]);
  field = field.substr(0, field.find(' '));
  const bool directory = S(setting::kDirectories) < 0 ? index <= dirs : index > files;
  if (field == "." || field == "..") return WriteLongName(field + kDirectoryMark);
  const std::string host = platform_.files->HostNameOf(dir_ + field);
  std::string shown = host.empty() ? field : Utf8ToCp866Substituting(host, kUnwritableMark);
  if (directory) shown += kDirectoryMark;
  WriteLongName(shown);
}

void Chooser::Move() {
  query_ = dir_ + mask_name_ + mask_ext_;
  Redraw();
}

Chooser::Next Chooser::ChosenEntry() {
  pending_.clear();
  std::string field = NameField(combined_[index_]);
  field = field.substr(0, field.find(' '));

  if (field == "..") {
    std::string up_dir, up_name, up_ext;
    if (!Split(dir_.substr(0, dir_.size() - 1), up_dir, up_name, up_ext, chooser_status::kBadName)) return Next::kEnd;
    dir_ = up_dir;
    pending_ = AsciiUpper(Padded(up_name + (up_ext == "." ? "" : up_ext)));
    Move();
    return Next::kListing;
  }

  std::int16_t count = kDetailEntries;
  std::int16_t status = 0;
  ListDirectory(platform_, directories_, count, kDetailLevel, kEveryEntry, dir_ + field, status);
  if (status == kListMemoryShort) {
    End(chooser_status::kMemoryShort);
    return Next::kEnd;
  }
  if (status > 0) {
    // The entry has gone since the menu was listed (or cannot be read):
    // reported like any listing that fails.
    End(chooser_status::kNoPath);
    return Next::kEnd;
  }
  details_ = directories_[1];
  if (AttributeLetter(details_, kDirectoryLetter) != '.') {
    if (field != ".") dir_ += field + "\\";
    Move();
    return Next::kListing;
  }

  // A file.
  S(mode_ < 0 ? setting::kWritePosition : setting::kReadPosition) = index_;
  if (S(setting::kListAgain) != 0 && !listed_again_) {
    // "List again" shows the chosen file's own listing once before handing
    // it back; the file chosen there (or at once, when it is alone) ends
    // the call, so choosing it cannot loop for ever.
    listed_again_ = true;
    query_ = dir_ + field;
    Redraw();
    return Next::kListing;
  }
  listed_again_ = false;
  const std::string size = details_.size() >= kSizeStart ? details_.substr(kSizeStart - 1, kSizeWidth) : "0";
  if (std::atol(size.c_str()) == 0) backup_ = 0;
  std::int16_t split = 0;
  SplitPath(platform_, dir_ + field, chosen_dir_, chosen_name_, chosen_ext_, split);
  if (split == kSplitMemoryShort) {
    End(chooser_status::kMemoryShort);
    return Next::kEnd;
  }
  // A listed name that the path rules refuse (a Cyrillic alias, say) is
  // still the file the user chose: it goes back as listed.
  query_ = split > 0 ? dir_ + field : chosen_dir_ + chosen_name_ + chosen_ext_;
  if (split > 0) {
    chosen_dir_ = dir_;
    chosen_name_ = field;
    chosen_ext_.clear();
  }
  if (AttributeLetter(details_, kLabelLetter) == 'M' || AttributeLetter(details_, kDirectoryLetter) == 'P' ||
      (AttributeLetter(details_, kReadOnlyLetter) == 'R' && S(setting::kRefuseReadOnly) != 0)) {
    End(chooser_status::kBadAttributes);
    return Next::kEnd;
  }
  return Next::kReturn;
}

void Chooser::Backup() {
  const std::string backup_name = chosen_dir_ + chosen_name_ + kBackupExtension;
  std::int16_t count = 2;
  std::int16_t status = 0;
  ListDirectory(platform_, combined_, count, kBackupLevel, kEveryEntry, backup_name, status);
  if (status == kListMemoryShort) {
    End(chooser_status::kMemoryShort);
    return;
  }
  if (status < 0) {
    const std::string& entry = combined_[1];
    if (AttributeLetter(entry, kDirectoryLetter) == 'P' || AttributeLetter(entry, kLabelLetter) == 'M' ||
        AttributeLetter(entry, kReadOnlyLetter) == 'R') {
      backup_ = 0;
    } else if (platform_.files->Delete(backup_name) != dos_error::kNone) {
      // An old backup that cannot be removed would make the rename fail.
      backup_ = 0;
    }
  } else if (status != kListNothingMatched) {
    backup_ = 0;
  }
  if (backup_ != 0 && platform_.files->Rename(query_, backup_name) != dos_error::kNone) {
    backup_ = 0;
  }
}

Chooser::Next Chooser::Return() {
  name_ = query_;
  status_ = chooser_status::kChosen;
  if (mode_ < 0 && backup_ != 0) {
    if (not_found_ != 0) {
      // A name that does not exist has nothing to back up, and an older
      // backup under its name is left alone.
      backup_ = 0;
    } else {
      Backup();
      if (status_ == chooser_status::kMemoryShort) return Next::kEnd;
    }
  }
  // The remembered positions go back as character codes; one above 127
  // reads back negative next time and makes that menu start at entry 1. A
  // position that came in negative and was not used (no menu this time)
  // goes back as the code it came as.
  options_[setting::kWritePosition - 1] = static_cast<char>(S(setting::kWritePosition));
  options_[setting::kReadPosition - 1] = static_cast<char>(S(setting::kReadPosition));
  return Next::kEnd;
}

}  // namespace

void ChooseFile(Platform& platform, ChooserScreen& screen, std::int16_t mode, std::string& name,
                std::string& options, std::int16_t& backup, std::int16_t& not_found, std::int16_t& status) {
  Chooser(platform, screen, mode, name, options, backup, not_found, status).Run();
}

}  // namespace pagima
