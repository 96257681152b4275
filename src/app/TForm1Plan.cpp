// The operation editor, its range checks, the operation list and its undo steps.
#include "app/BusyMessage.h"
#include "app/EnablingRules.h"
#include "app/PlanUndo.h"
#include "app/PopupComboBox.h"
#include "app/TForm1.h"
#include "model/Rounding.h"
#include "plan/EditorRules.h"
#include "plan/OperationCaption.h"
#include "plan/OperationList.h"
#include "plan/RangeCheck.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QUndoStack>

using namespace pigmenta;

// Packs each layer bar's maximum and value as doubles, together with the two edit texts, in the
// form the range rules take.
RangeControls TForm1::readRange() const {
    return {ScrollBarState{double(bar_da->maximum()), double(bar_da->value())},
            ScrollBarState{double(bar_A->maximum()), double(bar_A->value())}, Edit2->text().toStdString(),
            Edit3->text().toStdString()};
}

// Writes only the fields the rule set, rounding bar values to whole positions, all inside one
// MuteGuard on state.barra.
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
    // Redraws only when the rule asks for it.
    if (w.redraw) requestRedraw();
}

// Returns the row of the first selected item, or -1 when nothing is selected.
int TForm1::selectedOperation() const {
    const auto selected = list_operazioni->selectedItems();
    return selected.isEmpty() ? -1 : list_operazioni->row(selected.constFirst());
}

void TForm1::bar_daChange() {
    applyRangeRule(&pigmenta::bar_daChange);
    // Re-checks the edits after the rule may have rewritten them, so the red marks and the
    // Aggiungi and Modifica states follow the new texts.
    checkRangeEdits();
}
void TForm1::bar_AChange() {
    applyRangeRule(&pigmenta::bar_AChange);
    checkRangeEdits();
}

// A text that is not yet a number (emptied, half typed) is only marked: the
// rule would stop on it with an error at every keystroke.
void TForm1::Edit2ChangeTracking() {
    // cont_layer - 1 is the highest layer number; with 120 layers, 0 to 119 are valid.
    const RangeCheck c = checkRange(Edit2->text().toStdString(), Edit3->text().toStdString(), state.cont_layer - 1);
    if (c.start != RangeProblem::NotANumber && c.end != RangeProblem::NotANumber)
        applyRangeRule(&pigmenta::Edit2ChangeTracking);
    checkRangeEdits();
}
void TForm1::Edit3ChangeTracking() {
    const RangeCheck c = checkRange(Edit2->text().toStdString(), Edit3->text().toStdString(), state.cont_layer - 1);
    if (c.start != RangeProblem::NotANumber && c.end != RangeProblem::NotANumber)
        applyRangeRule(&pigmenta::Edit3ChangeTracking);
    checkRangeEdits();
}

// Applies the enabling rules for an event and remembers what they allow for Aggiungi and Modifica.
// checkRangeEdits can then enable those buttons only up to that limit, and only while the range is
// valid.
void TForm1::enable(WindowEvent event, bool itemsRemain) {
    applyEnabling(this, event, itemsRemain);
    aggiungiAllowed_ = Aggiungi->isEnabled();
    modificaAllowed_ = Modifica->isEnabled();
    checkRangeEdits();
}

void TForm1::checkRangeEdits() {
    const bool loaded = state.cont_layer > 0;
    // With no layers loaded, a default RangeCheck is used instead of a check against layer -1.
    const RangeCheck c = loaded ? checkRange(Edit2->text().toStdString(), Edit3->text().toStdString(),
                                             state.cont_layer - 1)
                                : RangeCheck{};
    auto mark = [this](QLineEdit* edit, RangeProblem problem) {
        QString tip;
        switch (problem) {
        case RangeProblem::None: break;
        case RangeProblem::NotANumber: tip = tr("Scrivere un numero di layer"); break;
        case RangeProblem::OutOfRange: tip = tr("Il layer deve essere tra 0 e %1").arg(state.cont_layer - 1); break;
        case RangeProblem::StartAfterEnd: tip = tr("Il layer iniziale (Da:) supera quello finale (A:)"); break;
        }
        edit->setToolTip(tip);
        // An empty tip also clears the style sheet, so correcting the text removes the red frame.
        edit->setStyleSheet(tip.isEmpty() ? QString() : QStringLiteral("QLineEdit { color: red; border: 1px solid red; }"));
    };
    mark(Edit2, c.start);
    mark(Edit3, c.end);
    // Each button needs both the enabling rules' permission and a valid range.
    Aggiungi->setEnabled(aggiungiAllowed_ && c.ok());
    Modifica->setEnabled(modificaAllowed_ && c.ok());
}

void TForm1::Check_gradienteChange() {
    // gradientToggled decides everything from the new checkbox state and the extruder count.
    // ComboColore's items are replaced before its index is set, so the index refers to the new
    // list.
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

Lista_operazioni TForm1::currentOperations() const {
    // Only the operations the list shows are the plan: Svuota may leave entries behind.
    const auto n = std::min<std::size_t>(state.operazioni.size(), std::size_t(list_operazioni->count()));
    // For example, five stored operations and a list of three rows give the first three
    // operations.
    return Lista_operazioni(state.operazioni.begin(), state.operazioni.begin() + std::ptrdiff_t(n));
}

// The caption words are translated here and passed to operationCaption, which builds the text from
// the operation at index.
QString TForm1::captionOf(std::size_t index) const {
    const CaptionWords words{tr("layer").toStdString(), tr("gradiente").toStdString(),
                             tr("tinta unita").toStdString()};
    return QString::fromStdString(operationCaption(index, state.operazioni[index], words));
}

void TForm1::showOperations() {
    list_operazioni->clear();
    for (std::size_t i = 0; i < state.operazioni.size(); ++i) {
        const operazione& op = state.operazioni[i];
        // A swatch of the colour, or of both ends of a gradient.
        QPixmap icon(list_operazioni->iconSize());
        QPainter painter(&icon);
        // A plain operation shows the slot that combocolore selects, where 0 gives Colore1 and
        // anything else colore2. A gradient runs from Colore1 at the left to colore2 at the right.
        const QColor first = displayColour(op.checkGradiente || op.combocolore == 0 ? op.Colore1 : op.colore2);
        if (op.checkGradiente) {
            QLinearGradient g(0, 0, icon.width(), 0);
            g.setColorAt(0, first);
            g.setColorAt(1, displayColour(op.colore2));
            painter.fillRect(icon.rect(), g);
        } else {
            painter.fillRect(icon.rect(), first);
        }
        painter.setPen(Qt::darkGray);
        // The -1 adjustment keeps the border's right and bottom edges inside the pixmap.
        painter.drawRect(icon.rect().adjusted(0, 0, -1, -1));
        painter.end();
        auto* item = new QListWidgetItem(QIcon(icon), captionOf(i));
        // The tooltip repeats the caption in full for rows where it is wrapped in the narrow list.
        item->setToolTip(item->text());
        list_operazioni->addItem(item);
    }
    // The rows were rebuilt, so no row is still the one the editor was loaded from.
    clickedOperation_ = -1;
}

// Puts a stored list back for undo and redo, rebuilds the rows and applies the Remove enabling,
// telling it whether any rows remain.
void TForm1::restoreOperations(const Lista_operazioni& operations) {
    BusyMessage busy(Label16, tr("ATTENDI..."));
    setOperations(state, operations);
    showOperations();
    enable(WindowEvent::Remove, list_operazioni->count() > 0);
    requestRedraw();
}

void TForm1::recordPlanEdit(const Lista_operazioni& before, const QString& text,
                            const std::optional<OutputSettings>& outputBefore) {
    // The restore callback moves the plan from one snapshot to the other inside runHandler.
    const auto restore = [this](const PlanSnapshot& to, const PlanSnapshot& from) {
        runHandler([&] {
            // Settings changed in the output dialog since the edit stay.
            if (state.output == from.output) state.output = to.output;
            restoreOperations(to.operations);
        });
    };
    // The before snapshot uses outputBefore when one is given and the current output otherwise.
    // The after snapshot is read after the edit, so each command holds both ends of one change.
    undoStack->push(new PlanEdit({before, outputBefore.value_or(state.output)},
                                 {currentOperations(), state.output}, restore, text));
}

void TForm1::AggiungiClick() {
    BusyMessage busy(Label16, tr("ATTENDI..."));
    // The before list must be read before addOperation changes the state; read later, it would
    // record an undo step that changes nothing.
    const Lista_operazioni before = currentOperations();
    addOperation(state, editorValues(), list_operazioni->count());
    showOperations();
    enable(WindowEvent::Add);
    list_operazioni->clearSelection();
    recordPlanEdit(before, tr("Aggiungi"));
    // The view keeps the colours of its last pass; the path just changed.
    requestRedraw();
}

void TForm1::ModificaClick() {
    BusyMessage busy(Label16, tr("ATTENDI..."));
    const Lista_operazioni before = currentOperations();
    // When modifyOperation refuses, nothing is shown, enabled or recorded, and the busy message
    // ends with the scope.
    if (!modifyOperation(state, selectedOperation(), editorValues())) return;
    showOperations();
    enable(WindowEvent::Modify);
    list_operazioni->clearSelection();
    recordPlanEdit(before, tr("Modifica"));
    requestRedraw();
}

void TForm1::rimuoviClick() {
    BusyMessage busy(Label16, tr("ATTENDI..."));
    const Lista_operazioni before = currentOperations();
    const int k = selectedOperation();
    if (!removeOperation(state, k)) return;
    showOperations();
    enable(WindowEvent::Remove, list_operazioni->count() > 0);
    list_operazioni->clearSelection();
    recordPlanEdit(before, tr("Rimuovi"));
    requestRedraw();
}

void TForm1::svuotaClick() {
    // If mayDiscardPlan refuses, the method returns before anything changes.
    if (!mayDiscardPlan()) return;
    BusyMessage busy(Label16, tr("ATTENDI..."));
    const Lista_operazioni before = currentOperations();
    clearOperations(state);
    // The rows are cleared directly rather than through showOperations; currentOperations bounds
    // the plan by the row count.
    list_operazioni->clear();
    enable(WindowEvent::Clear);
    recordPlanEdit(before, tr("Svuota"));
    requestRedraw();
}

void TForm1::list_operazioniItemClick() {
    const int k = selectedOperation();
    if (k < 0) return;
    // selectOperation receives the bars' maxima and returns nothing when the row cannot be loaded,
    // which leaves the editor unchanged.
    const auto s = selectOperation(state, k, bar_da->maximum(), bar_A->maximum());
    if (!s) return;
    {
        // The editor is filled under one MuteGuard on state.barra, as writeRange does.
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
    // Records the row so listSelectionChanged can tell this click's selection from one made any
    // other way.
    clickedOperation_ = k;
    enable(WindowEvent::Select);
    requestRedraw();
}

// Keys, a click on empty space or a ctrl-click can change the selection
// without a click on an item: the editor then no longer shows the selected
// operation, so Modify and Remove must not act on it.
void TForm1::listSelectionChanged() {
    // Nothing changes while the selection is still the row last clicked.
    if (selectedOperation() == clickedOperation_ && clickedOperation_ >= 0) return;
    rimuovi->setEnabled(false);
    Modifica->setEnabled(false);
    // Clearing modificaAllowed_ stops checkRangeEdits from enabling Modifica again until enable
    // runs for another event.
    modificaAllowed_ = false;
}
