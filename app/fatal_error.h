// The program-wide handler of run-time failures (convert/failure.h): their
// messages, and the report that ends the run.
#pragma once

#include <string>

#include "convert/failure.h"
#include "platform/context.h"

namespace pagima {

// The failure number of the exception being handled (inside a catch block):
// FatalError gives its own number, memory exhaustion "out of memory", a
// string grown past its longest "string too long", anything else "illegal
// function call".
FailureNumber FailureOfCurrentException();
// The file the exception being handled names, and the host's words for
// its failure; empty for any but FatalError.
std::string FileOfCurrentException();
std::string HostReasonOfCurrentException();

// The one-line message of a failure number.
const char* FatalMessage(FailureNumber number);

// Shows the message of `number` on the error stream: an empty line, the
// file whose operation failed on a line of its own (when there is one), the
// message in yellow on red, the beep, a 2-second pause (when the stream is
// a terminal), the colours back.
// With `on_screen` (the dialogue's display is open) the message first
// stands on the 80 x 25 text screen for the pause, which is then cleared;
// the error stream gets it as well, so that it can still be read after the
// window has gone.
// With a file and the host's reason, one more line follows, in the host's
// own form: "pagima: letter.txt: No such file or directory" (the file as
// a host path).
// The caller then ends the program with a failure status.
void ReportFatalError(Platform& platform, FailureNumber number, bool on_screen = false,
                      const std::string& file = {}, const std::string& host_reason = {});

}  // namespace pagima
