// One plan edit on the undo stack: the whole operation list and the output
// settings before and after it. Undo and redo hand `restore` the side to go
// to and the side to leave, so that it can make the first the plan and
// re-colour the path from it.
#pragma once

#include "gcode/OutputSettings.h"
#include "model/Records.h"

#include <QUndoCommand>
#include <functional>

struct PlanSnapshot {
    pigmenta::Lista_operazioni operations;
    pigmenta::OutputSettings output;
};

class PlanEdit : public QUndoCommand {
public:
    using Restore = std::function<void(const PlanSnapshot& to, const PlanSnapshot& from)>;

    // The edit has already been made when it is pushed: the first redo, which
    // QUndoStack::push calls, does nothing.
    PlanEdit(PlanSnapshot before, PlanSnapshot after, Restore restore, const QString& text);

    void undo() override;
    void redo() override;

private:
    PlanSnapshot before_;
    PlanSnapshot after_;
    Restore restore_;
    bool pushed_ = false;
};
