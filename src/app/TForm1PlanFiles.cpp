// Plan files, output settings, files dropped on the window, help, and the
// question before closing with unsaved plan changes.
#include "app/AppSettings.h"
#include "app/EnablingRules.h"
#include "app/OutputDialog.h"
#include "plan/OperationList.h"
#include "app/TForm1.h"
#include "plan/PlanFile.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QStatusBar>
#include <QUndoStack>
#include <QUrl>

using namespace pigmenta;

namespace {

// QFile::encodeName turns the Qt name into the local 8-bit file-name encoding, so the
// std::filesystem path names the same file the dialog or drag gave, including names outside ASCII.
std::filesystem::path localPath(const QString& file) { return QFile::encodeName(file).toStdString(); }

enum class DroppedKind { None, Gcode, Plan };

// The suffix is compared in lower case, so "Part.GCODE" counts as G-code; QFileInfo takes only the
// last suffix, so "a.tar.json" is a plan. A name with no suffix, or the empty text droppedFile
// gives, is None.
DroppedKind kindOf(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("gcode")) return DroppedKind::Gcode;
    if (suffix == QLatin1String("json")) return DroppedKind::Plan;
    return DroppedKind::None;
}

// The one local file a drag carries, or an empty text.
QString droppedFile(const QMimeData* data) {
    // A drag carrying several files is refused as a whole rather than taking the first one.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return QString();
    const QUrl url = data->urls().constFirst();
    // A URL that is not a local file, such as an http link, gives empty text and therefore
    // DroppedKind::None.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

// The plan is tried only after its G-code opened, because openPlanFile refuses to work without
// layers and points; a missing or failed G-code skips the plan as well.
void TForm1::openAtStart(const QString& gcode, const QString& plan) {
    if (gcode.isEmpty() || !openGcodeFile(gcode) || plan.isEmpty()) return;
    runHandler([&] { openPlanFile(plan); });
}

void TForm1::openPlanClick() {
    // An empty name from the dialog leaves the plan and the undo stack untouched.
    const QString file = dialogs.openPlan(this);
    if (!file.isEmpty()) openPlanFile(file);
}

void TForm1::savePlanClick() {
    const QString file = dialogs.savePlan(this);
    if (!file.isEmpty()) savePlanFile(file);
}

void TForm1::openPlanFile(const QString& file) {
    // Needs a loaded G-code with at least one layer and some points; the text thrown here is the
    // message the caller shows.
    if (state.cont_layer <= 0 || state.list_punti.empty())
        throw std::runtime_error(tr("Caricare prima un file Gcode, poi il piano.").toStdString());
    // Read and check everything before anything changes.
    const std::string name = localPath(file).string();
    // name is the same path as text, so checkPlanTools can put it at the head of its error
    // messages; either call may throw, and then mayDiscardPlan is never asked.
    Plan plan = readPlanFile(localPath(file));
    checkPlanTools(plan.operations, state.N_estrusori, name);
    // The plan replaces the one in the window, and is marked saved below.
    if (!mayDiscardPlan()) return;

    // Operations and output settings are saved before restoring, so recordPlanEdit can make one
    // undo step that brings back both.
    const Lista_operazioni before = currentOperations();
    const OutputSettings outputBefore = state.output;
    restoreOperations(plan.operations);
    // A plan file without an output part keeps the window's current output settings.
    if (plan.output) state.output = *plan.output;
    recordPlanEdit(before, tr("Apri piano"), outputBefore);
    // The plan now equals its file; undo still leads back to the plan before it.
    undoStack->setClean();
    noteRecentFile(file);
    statusBar->showMessage(tr("Piano aperto da %1").arg(QDir::toNativeSeparators(file)));
}

void TForm1::savePlanFile(const QString& file) {
    // setClean runs only after writePlanFile returns; if the write throws, the stack stays unclean
    // and closing still asks about unsaved changes.
    writePlanFile(localPath(file), Plan{currentOperations(), state.output});
    undoStack->setClean();
    statusBar->showMessage(tr("Piano salvato in %1").arg(QDir::toNativeSeparators(file)));
}

void TForm1::outputClick() {
    // The dialog edits a copy, so a cancelled dialog leaves state.output as it was; an accepted
    // change is stored by storeOutputSettings and no undo step is pushed here.
    OutputSettings edited = state.output;
    if (!dialogs.editOutput(this, edited)) return;
    state.output = edited;
    storeOutputSettings(state.output);
}

void TForm1::helpClick() {
    dialogs.showInfo(this, tr("Guida rapida"),
                     tr("<p><b>Carica Gcode</b> (Ctrl+O) apre un file di Cura.</p>"
                        "<p>Scegliere i layer con le barre o con \"Da:\" e \"A:\", i colori dalle tavolozze "
                        "(doppio clic) e premere <b>Aggiungi</b>. Un clic su un elemento della lista lo riporta "
                        "nell'editor per <b>Modifica</b> o <b>Rimuovi</b>.</p>"
                        "<p>Ctrl+Z annulla, Ctrl+Maiusc+Z ripete. <b>Salva Gcode</b> (Ctrl+S) scrive il file con "
                        "il piano; <b>Apri piano</b> e <b>Salva piano</b> usano lo stesso JSON della riga di "
                        "comando. Si possono anche trascinare file .gcode e .json sulla finestra.</p>"
                        "<p>Trascinare con il tasto sinistro per ruotare la vista, la rotella per lo zoom.</p>"));
}

void TForm1::aboutClick() {
    dialogs.showInfo(this, tr("Informazioni su Pigmenta"),
                     tr("<p><b>Pigmenta</b> %1</p><p>Piani di colore per stampanti 3D con ugello a "
                        "miscelazione.</p>")
                         .arg(QStringLiteral(PIGMENTA_VERSION)));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open when the user refuses to drop the plan.
    if (mayDiscardPlan()) event->accept();
    else event->ignore();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // In Qt a drop only arrives after its drag-enter was accepted, so anything other than one
    // local .gcode or .json file is refused here already.
    if (kindOf(droppedFile(event->mimeData())) != DroppedKind::None) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    // The mime data is read again on drop; a None kind accepts nothing.
    const QString file = droppedFile(event->mimeData());
    switch (kindOf(file)) {
    case DroppedKind::Gcode:
        event->acceptProposedAction();
        openGcodeFile(file);
        break;
    case DroppedKind::Plan:
        event->acceptProposedAction();
        // The plan goes through runHandler, as at start-up, so its thrown errors take the same
        // way; the G-code open above is called directly.
        runHandler([&] { openPlanFile(file); });
        break;
    case DroppedKind::None: break;
    }
}
