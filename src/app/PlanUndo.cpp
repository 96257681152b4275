/*
 * Undo restores the before side and each redo after the first restores the after side, both
 * through the one callback.
 */
#include "app/PlanUndo.h"

PlanEdit::PlanEdit(PlanSnapshot before, PlanSnapshot after, Restore restore, const QString& text)
    : QUndoCommand(text), before_(std::move(before)), after_(std::move(after)), restore_(std::move(restore)) {}

void PlanEdit::undo() { restore_(before_, after_); }

void PlanEdit::redo() {
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    restore_(after_, before_);
}
