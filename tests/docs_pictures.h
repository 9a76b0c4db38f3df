// The pictures of the README (docs/*.png) are frames that tests draw. The
// test that draws one hands its frame here, and the file in docs/ must hold
// exactly those pixels, so a change that shows on a pictured screen cannot
// leave an old picture behind.
//
// After such a change, draw the pictures anew by running the suite with
// PAGIMA_UPDATE_DOCS=1 in the environment:
//   PAGIMA_UPDATE_DOCS=1 ctest --test-dir build-test
// Each frame is then written over its file in docs/ instead of compared.
#pragma once

#include <string>

#include "platform/hosts/headless_display.h"

namespace pagima::testing {

// Compares `frame` with docs/<name>, or writes it there when
// PAGIMA_UPDATE_DOCS is set; a difference fails the current test and names
// the area that differs.
void ExpectDocsPicture(const Frame& frame, const std::string& name);

}  // namespace pagima::testing
