// Loading and saving G-code files.
#include "app/BusyMessage.h"
#include "app/EnablingRules.h"
#include "app/PathView.h"
#include "app/PopupComboBox.h"
#include "app/TForm1.h"
#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

using namespace pigmenta;

namespace {

std::filesystem::path localPath(const QString& file) { return QFile::encodeName(file).toStdString(); }

}  // namespace

void TForm1::loadClick() {
    const QString file = dialogs.openGcode(this);
    if (file.isEmpty()) return;
    BusyMessage busy(Label16, QStringLiteral("CARICAMENTO FILE..."));
    // A fresh result replaces the loaded file only when the whole read succeeded.
    ReadResult result = readGcodeFile(localPath(file), state.coloreA_iniziale, state.coloreB_iniziale);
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
    list_operazioni->clear();
    clickedOperation_ = -1;
    applyEnabling(this, WindowEvent::Load);
    Viewport3D1->pathLoaded();
    requestRedraw();
}

void TForm1::SalvaClick() {
    const QString file = dialogs.saveGcode(this);
    if (file.isEmpty()) return;
    BusyMessage busy(Label16, QStringLiteral("SALVATAGGIO FILE..."));
    // The last layer number comes from the load itself rather than from bar_A,
    // whose maximum a scroll bar cannot hold below 0.
    saveGcodeFile(localPath(file), state, state.cont_layer - 1);
}
