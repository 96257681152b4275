// The caption of an operation in the window's list, e.g. "1 · layer 0–40 · E0 · gradiente".
#pragma once

#include "model/Records.h"

#include <cstddef>
#include <string>

namespace pigmenta {

// The words a caption uses, so that the window can give them in the user's
// language (UTF-8). The defaults are the Italian ones.
struct CaptionWords {
    std::string layers = "layer";
    std::string gradient = "gradiente";
    std::string plain = "tinta unita";
};

// "<index + 1> · <layers> <layer_inizio>–<Layer_fine> · E<tool> · <kind>" in
// UTF-8 (a middle dot U+00B7 between the parts, an en dash U+2013 in the range).
// The tool is `comboestrusore` for a gradient and `combocolore` for a plain
// operation; the kind is `words.gradient` or `words.plain`. The range is shown
// as stored, in order or not.
std::string operationCaption(std::size_t index, const operazione& op, const CaptionWords& words = {});

}  // namespace pigmenta
