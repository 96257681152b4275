// "Uscita": the output settings of a save (firmware, mixing tool, minimum
// share, colour-change lead, filament diameter), each within its bounds.
#pragma once

#include "gcode/OutputSettings.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

class OutputDialog : public QDialog {
    Q_OBJECT
public:
    explicit OutputDialog(QWidget* parent = nullptr);

    void setSettings(const pigmenta::OutputSettings& settings);
    pigmenta::OutputSettings settings() const;

    QComboBox* firmware;
    QSpinBox* tool;
    QDoubleSpinBox* minShare;   // percent, 0 to 20
    QDoubleSpinBox* lead;       // mm³, 0 or more
    QDoubleSpinBox* diameter;   // mm, above 0
};

// The output settings remembered between runs (missing or bad values read as
// the defaults), and their storing.
pigmenta::OutputSettings loadOutputSettings();
void storeOutputSettings(const pigmenta::OutputSettings& settings);
