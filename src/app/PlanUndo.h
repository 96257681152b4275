// One plan edit on the undo stack: the whole operation list before and after
// it. Undo and redo hand one of the two lists to `restore`, which makes it the
// plan and re-colours the path from it.
#pragma once

#include "model/Records.h"

#include <QUndoCommand>
#include <functional>

class PlanEdit : public QUndoCommand {
public:
    using Restore = std::function<void(const pigmenta::Lista_operazioni&)>;

    // The edit has already been made when it is pushed: the first redo, which
    // QUndoStack::push calls, does nothing.
    PlanEdit(pigmenta::Lista_operazioni before, pigmenta::Lista_operazioni after, Restore restore,
             const QString& text);

    void undo() override;
    void redo() override;

private:
    pigmenta::Lista_operazioni before_;
    pigmenta::Lista_operazioni after_;
    Restore restore_;
    bool pushed_ = false;
};
