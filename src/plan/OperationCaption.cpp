/*
 * Builds a list caption from the one-based index, the layer range, the tool and the kind, with
 * middle dots between them, using the caption words given.
 */
#include "plan/OperationCaption.h"

namespace pigmenta {

std::string operationCaption(std::size_t index, const operazione& op, const CaptionWords& words) {
    const char* dot = " \u00B7 ";
    const int tool = op.checkGradiente ? op.comboestrusore : op.combocolore;
    return std::to_string(index + 1) + dot + words.layers + " " + std::to_string(op.layer_inizio) + "\u2013" +
           std::to_string(op.Layer_fine) + dot + "E" + std::to_string(tool) + dot +
           (op.checkGradiente ? words.gradient : words.plain);
}

}  // namespace pigmenta
