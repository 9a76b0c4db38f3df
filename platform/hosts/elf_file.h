// A shared object checked against its own ELF headers before the loader
// maps it. The loader maps a module's segments as its program headers say,
// and a file cut short leaves pages with nothing behind them: the first
// touch of one ends the process with SIGBUS instead of an error to report.
#pragma once

#include <string>

namespace pagima {

// Empty when the file at `path` is a whole ELF shared object of this
// machine's class and byte order: its program header table, every segment,
// its section header table and every section with contents lie inside the
// file. Otherwise what is wrong with it, in a few words ("it is cut short:
// 50000 bytes, its segment 3 ends at byte 1843712").
std::string ElfFileFault(const std::string& path);

}  // namespace pagima
