// Loading and saving G-code files.
#include "app/AppSettings.h"
#include "app/BusyMessage.h"
#include "app/OutputDialog.h"
#include "app/EnablingRules.h"
#include "app/PathView.h"
#include "app/PopupComboBox.h"
#include "app/TForm1.h"
#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "plan/OperationList.h"
#include "plan/PlanFile.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QUndoStack>

using namespace pigmenta;

namespace {

std::filesystem::path localPath(const QString& file) { return QFile::encodeName(file).toStdString(); }

QString firmwareTitle(Firmware firmware) {
    switch (firmware) {
    case Firmware::Marlin: return QStringLiteral("Marlin");
    case Firmware::RepRapFirmware: return QStringLiteral("RepRapFirmware");
    case Firmware::Klipper: return QStringLiteral("Klipper");
    }
    return QString();
}

}  // namespace

bool TForm1::hasUnsavedChanges() const { return !undoStack->isClean(); }

bool TForm1::mayDiscardPlan() {
    if (!hasUnsavedChanges()) return true;
    return dialogs.confirmDiscard(this, tr("Il piano di colori ha modifiche non salvate, che andranno perse. "
                                           "Continuare?"));
}

void TForm1::loadClick() {
    if (!mayDiscardPlan()) return;
    const QString file = dialogs.openGcode(this);
    if (file.isEmpty()) return;
    loadGcode(file);
}

bool TForm1::openGcodeFile(const QString& file) {
    if (!mayDiscardPlan()) return false;
    bool loaded = false;
    runHandler([&] {
        loadGcode(file);
        loaded = true;
    });
    return loaded;
}

void TForm1::loadGcode(const QString& file) {
    BusyMessage busy(Label16, tr("CARICAMENTO FILE..."));
    // A fresh result replaces the loaded file only when the whole read succeeded.
    // Mapped where the program allows it: the file is then not copied.
    ReadResult result = readGcodeFile(localPath(file), state.coloreA_iniziale, state.coloreB_iniziale, nullptr,
                                      InputAccess{.mapWhenSafe = true});
    // What the file says about its own plan and its mixing commands; installLoad
    // takes only the lines and the path.
    const std::optional<Plan> savedPlan = std::move(result.plan);
    const QString planProblem = QString::fromStdString(result.planProblem);
    const std::vector<std::size_t> foreign = result.foreignMixLines;
    const std::size_t foreignCount = result.foreignMixCount;
    installLoad(state, std::move(result));
    state.rig.setStandardPose();

    const RangeControls range = initialRange(state.cont_layer);
    {
        MuteGuard mute(state.barra);
        // Both ends each time: a maximum below 0 would also pull a scroll
        // bar's minimum below 0, and it would stay there for the next file.
        bar_da->setRange(0, static_cast<int>(range.bar_da.max));
        bar_da->setValue(static_cast<int>(range.bar_da.value));
        bar_da->setEnabled(true);
        bar_A->setRange(0, static_cast<int>(range.bar_A.max));
        bar_A->setValue(static_cast<int>(range.bar_A.value));
        Edit2->setText(QString::fromStdString(range.Edit2));
        Edit3->setText(QString::fromStdString(range.Edit3));
        Edit2->setEnabled(true);
        Edit3->setEnabled(true);
        bar_A->setEnabled(true);
    }
    setItems(ComboColore, comboColoreItems(false, state.N_estrusori));
    setItems(Combo_estrusore, comboEstrusoreItems(state.N_estrusori));
    ComboColore->setCurrentIndex(0);
    Combo_estrusore->setCurrentIndex(0);
    Check_gradiente->setChecked(false);  // rebuilds ComboColore's items when it was ticked
    // A new file starts with the plan it carries, or an empty one; nothing to
    // undo, nothing unsaved.
    QString planRefused = planProblem;
    Lista_operazioni operations;
    state.output = loadOutputSettings();
    if (savedPlan) {
        try {
            checkPlanTools(savedPlan->operations, state.N_estrusori, localPath(file).string());
            operations = savedPlan->operations;
            state.output = savedPlan->output ? *savedPlan->output : loadOutputSettings();
        } catch (const PlanError& e) {
            planRefused = QString::fromStdString(e.what());
        }
    }
    setOperations(state, operations);
    showOperations();
    undoStack->clear();
    enable(WindowEvent::Load);
    if (!operations.empty()) enable(WindowEvent::Remove, true);
    Viewport3D1->pathLoaded();
    requestRedraw();
    noteRecentFile(file);
    // The slicer the reader recognised, beside the file's name.
    const QString slicer = !state.family || state.family == &markerlessFamily()
                               ? tr("senza marcatori")
                               : QString::fromUtf8(state.family->name.data(), qsizetype(state.family->name.size()));
    setWindowTitle(QStringLiteral("%1 (%2)[*] \u2013 Pigmenta").arg(QFileInfo(file).fileName(), slicer));
    setWindowModified(false);
    statusBar->showMessage(tr("Caricato %1 (%2)").arg(QDir::toNativeSeparators(file), slicer));
    if (!planRefused.isEmpty())
        dialogs.showWarning(this, tr("Il piano salvato nel file non si può leggere; il file è caricato con "
                                     "un piano vuoto.\n%1").arg(planRefused));
    if (foreignCount > 0) {
        QStringList lines;
        for (std::size_t i = 0; i < foreign.size() && i < 5; ++i) lines << QString::number(foreign[i]);
        if (foreignCount > std::size_t(lines.size())) lines << QStringLiteral("…");
        dialogs.showWarning(this, tr("Comandi di miscelazione non scritti da Pigmenta: %n, lasciati come "
                                     "sono (righe %1).", nullptr, int(foreignCount))
                                      .arg(lines.join(QStringLiteral(", "))));
    }
}

void TForm1::SalvaClick() {
    const QString file = dialogs.saveGcode(this);
    if (file.isEmpty()) return;
    SaveReport report;
    {
        BusyMessage busy(Label16, tr("SALVATAGGIO FILE..."));
        // The last layer number comes from the load itself rather than from bar_A,
        // whose maximum a scroll bar cannot hold below 0.
        report = saveGcodeFile(localPath(file), state, state.cont_layer - 1);
    }
    // The saved file carries the plan: it is no longer at risk.
    undoStack->setClean();
    statusBar->showMessage(tr("Salvato in %1 (blocchi di colore: %n, firmware %2)", nullptr, int(report.blocks))
                               .arg(QDir::toNativeSeparators(file), firmwareTitle(report.firmware)));
}

void TForm1::noteRecentFile(const QString& file) { showRecentFiles(rememberRecentFile(file)); }

void TForm1::showRecentFiles(const QStringList& files) {
    recentMenu->clear();
    for (const QString& file : files) {
        QAction* a = recentMenu->addAction(QDir::toNativeSeparators(file));
        connect(a, &QAction::triggered, this, [this, file] {
            if (file.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) runHandler([&] { openPlanFile(file); });
            else openGcodeFile(file);
        });
    }
    recentMenu->setEnabled(!files.isEmpty());
}
