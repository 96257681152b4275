/*
 * Builds the standard set of dialog functions that the window calls through Dialogs. These are
 * file pickers filtered to G-code or plan files, message boxes, a discard confirmation and the
 * output-settings editor. The pickers return an empty string on cancel, and the confirmation and
 * the editor return false, so callers test the result itself.
 */
#include "app/Dialogs.h"

#include "app/OutputDialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// File names are case-sensitive here; real files end in .gcode, .Gcode or .GCODE.
QString gcodeFilter() { return QCoreApplication::translate("Dialogs", "File Gcode (*.gcode *.Gcode *.GCODE)"); }
QString planFilter() { return QCoreApplication::translate("Dialogs", "Piani di colore (*.json *.JSON)"); }

// Uses a dialog object rather than getSaveFileName so that setDefaultSuffix can add .gcode or
// .json when the user types a name without one. It returns empty on cancel or when no file is
// selected.
QString askSaveName(QWidget* parent, const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
}

}  // namespace

Dialogs Dialogs::standard() {
    Dialogs d;
    d.openGcode = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(), gcodeFilter());
    };
    d.saveGcode = [](QWidget* parent) { return askSaveName(parent, gcodeFilter(), QStringLiteral("gcode")); };
    d.openPlan = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent, QCoreApplication::translate("Dialogs", "Apri piano"), QString(), planFilter());
    };
    d.savePlan = [](QWidget* parent) { return askSaveName(parent, planFilter(), QStringLiteral("json")); };
    d.showError = [](QWidget* parent, const QString& message) {
        QMessageBox::critical(parent, QStringLiteral("Pigmenta"), message);
    };
    d.showWarning = [](QWidget* parent, const QString& message) {
        QMessageBox::warning(parent, QStringLiteral("Pigmenta"), message);
    };
    d.confirmDiscard = [](QWidget* parent, const QString& question) {
        // Buttons named in the window's language; Qt's own button texts are English only here.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Pigmenta"), question, QMessageBox::NoButton, parent);
        QPushButton* discard =
            box.addButton(QCoreApplication::translate("Dialogs", "Continua senza salvare"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QCoreApplication::translate("Dialogs", "Annulla"), QMessageBox::RejectRole);
        // Cancel is the default so that pressing Enter keeps the unsaved changes.
        box.setDefaultButton(cancel);
        box.exec();
        // The clicked button is compared rather than exec's result, because exec gives no role for
        // custom buttons. Any other answer, cancel included, returns false.
        return box.clickedButton() == discard;
    };
    d.showInfo = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::about(parent, title, text);
    };
    d.editOutput = [](QWidget* parent, pigmenta::OutputSettings& settings) {
        OutputDialog dialog(parent);
        dialog.setSettings(settings);
        // settings is assigned only on acceptance, so a cancelled edit leaves the caller's copy as
        // it was.
        if (dialog.exec() != QDialog::Accepted) return false;
        settings = dialog.settings();
        return true;
    };
    return d;
}
