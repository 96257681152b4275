/*
 * Rebuilds the plan from a given operation list by clearing the state's operations and adding each
 * one back in list order.
 */
#include "app/PlanStandIn.h"

#include "plan/OperationList.h"

#include <string>

namespace pigmenta {

void setOperations(WorkingState& state, Lista_operazioni operations) {
    clearOperations(state);
    state.operazioni.clear();
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const operazione& op = operations[i];
        // Layer numbers go in as text, as the editor holds them.
        const EditorValues values{std::to_string(op.layer_inizio), std::to_string(op.Layer_fine), op.checkGradiente,
                                  op.combocolore, op.comboestrusore, op.Colore1, op.colore2};
        addOperation(state, values, i);
    }
}

}  // namespace pigmenta
