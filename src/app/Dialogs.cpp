#include "app/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
// File names are case-sensitive here; real files end in .gcode, .Gcode or .GCODE.
const QString kFilter = QStringLiteral("Gcode files (*.gcode *.Gcode *.GCODE)");
}  // namespace

Dialogs Dialogs::standard() {
    Dialogs d;
    d.openGcode = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(), kFilter);
    };
    d.saveGcode = [](QWidget* parent) {
        QFileDialog dialog(parent, QString(), QString(), kFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("gcode"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    d.showError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QStringLiteral("Pigmenta"), message);
    };
    return d;
}
