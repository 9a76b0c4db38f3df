// The picture viewer of the dialogue: after a conversion the user picks a
// PCX picture (the one just written is offered), which the imaging kit
// loads into a picture buffer and shows on the 640 x 480 two-colour screen,
// scrolled with the keyboard until Esc.
#pragma once

#include "app/program_state.h"
#include "platform/context.h"

namespace pagima {

// The query line offers `OutputName` and leaves the chosen name in it;
// chooser errors are shown and asked again, an emptied line returns. A file
// that is no PCX picture, is missing or cannot be decoded gives "ошибка", a
// picture too large for the free memory "мало свободной памяти!"; both are
// printed at the screen's text cursor with a beep and a 2-second pause.
// The buffer and lent memory are released on every way out; `PcxHeader` is
// never touched.
void ViewPicture(Platform& platform, ProgramState& state);

}  // namespace pagima
