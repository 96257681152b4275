// The operation editor and the operation list.
#include "app/BusyMessage.h"
#include "app/EnablingRules.h"
#include "app/PopupComboBox.h"
#include "app/TForm1.h"
#include "model/Rounding.h"
#include "plan/EditorRules.h"
#include "plan/OperationList.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

using namespace pigmenta;

RangeControls TForm1::readRange() const {
    return {ScrollBarState{double(bar_da->maximum()), double(bar_da->value())},
            ScrollBarState{double(bar_A->maximum()), double(bar_A->value())}, Edit2->text().toStdString(),
            Edit3->text().toStdString()};
}

void TForm1::writeRange(const RangeWrites& w) {
    MuteGuard mute(state.barra);
    if (w.bar_daValue) bar_da->setValue(static_cast<int>(roundToInt(*w.bar_daValue)));
    if (w.bar_AValue) bar_A->setValue(static_cast<int>(roundToInt(*w.bar_AValue)));
    if (w.Edit2) Edit2->setText(QString::fromStdString(*w.Edit2));
    if (w.Edit3) Edit3->setText(QString::fromStdString(*w.Edit3));
}

EditorValues TForm1::editorValues() const {
    return {Edit2->text().toStdString(), Edit3->text().toStdString(), Check_gradiente->isChecked(),
            ComboColore->currentIndex(),  Combo_estrusore->currentIndex(), state.coloreA, state.coloreB};
}

// A range handler: the rule reads the four range controls, the window writes
// back what it returns under the mute flag.
void TForm1::applyRangeRule(RangeWrites (*rule)(bool barra, const RangeControls& range)) {
    const RangeWrites w = rule(state.barra, readRange());
    writeRange(w);
    if (w.redraw) requestRedraw();
}

int TForm1::selectedOperation() const {
    const auto selected = list_operazioni->selectedItems();
    return selected.isEmpty() ? -1 : list_operazioni->row(selected.constFirst());
}

void TForm1::bar_daChange() { applyRangeRule(&pigmenta::bar_daChange); }
void TForm1::bar_AChange() { applyRangeRule(&pigmenta::bar_AChange); }
void TForm1::Edit2ChangeTracking() { applyRangeRule(&pigmenta::Edit2ChangeTracking); }
void TForm1::Edit3ChangeTracking() { applyRangeRule(&pigmenta::Edit3ChangeTracking); }

void TForm1::Check_gradienteChange() {
    const GradientToggle t = gradientToggled(Check_gradiente->isChecked(), state.N_estrusori);
    Combo_estrusore->setEnabled(t.Combo_estrusoreEnabled);
    setItems(ComboColore, t.ComboColoreItems);
    ComboColore->setCurrentIndex(t.ComboColoreIndex);
    Combo_estrusore->setCurrentIndex(t.Combo_estrusoreIndex);
    if (t.redraw) requestRedraw();
}

void TForm1::ComboColoreClosePopup() {
    showColourSlots();
    requestRedraw();
}

void TForm1::Combo_estrusoreClosePopup() { requestRedraw(); }

void TForm1::AggiungiClick() {
    BusyMessage busy(Label16, QStringLiteral("ATTENDI..."));
    const std::size_t k = addOperation(state, editorValues(), list_operazioni->count());
    list_operazioni->addItem(QString::fromStdString(operationCaption(k)));
    applyEnabling(this, WindowEvent::Add);
    list_operazioni->clearSelection();
    // The view keeps the colours of its last pass; the path just changed.
    requestRedraw();
}

void TForm1::ModificaClick() {
    BusyMessage busy(Label16, QStringLiteral("ATTENDI..."));
    if (!modifyOperation(state, selectedOperation(), editorValues())) return;
    applyEnabling(this, WindowEvent::Modify);
    list_operazioni->clearSelection();
    requestRedraw();
}

void TForm1::rimuoviClick() {
    BusyMessage busy(Label16, QStringLiteral("ATTENDI..."));
    const int k = selectedOperation();
    if (!removeOperation(state, k)) return;
    delete list_operazioni->takeItem(k);
    for (int j = k; j < list_operazioni->count(); ++j)
        list_operazioni->item(j)->setText(QString::fromStdString(operationCaption(j)));
    applyEnabling(this, WindowEvent::Remove, list_operazioni->count() > 0);
    list_operazioni->clearSelection();
    requestRedraw();
}

void TForm1::svuotaClick() {
    BusyMessage busy(Label16, QStringLiteral("ATTENDI..."));
    clearOperations(state);
    list_operazioni->clear();
    applyEnabling(this, WindowEvent::Clear);
    requestRedraw();
}

void TForm1::list_operazioniItemClick() {
    const int k = selectedOperation();
    if (k < 0) return;
    const auto s = selectOperation(state, k, bar_da->maximum(), bar_A->maximum());
    if (!s) return;
    {
        MuteGuard mute(state.barra);
        bar_da->setValue(static_cast<int>(roundToInt(s->bar_daValue)));
        bar_A->setValue(static_cast<int>(roundToInt(s->bar_AValue)));
        Check_gradiente->setChecked(s->Check_gradiente);  // rebuilds ComboColore's items when it changes
        Combo_estrusore->setCurrentIndex(s->Combo_estrusore);
        ComboColore->setCurrentIndex(s->ComboColore);
        showColourSlots();
        Edit2->setText(QString::fromStdString(s->Edit2));
        Edit3->setText(QString::fromStdString(s->Edit3));
    }
    clickedOperation_ = k;
    applyEnabling(this, WindowEvent::Select);
    requestRedraw();
}

// Keys, a click on empty space or a ctrl-click can change the selection
// without a click on an item: the editor then no longer shows the selected
// operation, so Modify and Remove must not act on it.
void TForm1::listSelectionChanged() {
    if (selectedOperation() == clickedOperation_ && clickedOperation_ >= 0) return;
    rimuovi->setEnabled(false);
    Modifica->setEnabled(false);
}
