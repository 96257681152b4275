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
    // The settings shown. A value the boxes show rounded (a plan file may
    // hold more decimals) comes back as it was set unless the user changed it.
    pigmenta::OutputSettings settings() const;

    QComboBox* firmware;
    QSpinBox* tool;
    QDoubleSpinBox* minShare;   // percent, 0 to 20
    QDoubleSpinBox* lead;       // mm³, 0 or more
    QDoubleSpinBox* diameter;   // mm, above 0

private:
    pigmenta::OutputSettings set_;   // as setSettings gave them
    pigmenta::OutputSettings shown_;  // as the boxes then showed them
};

// The output settings remembered between runs (missing or bad values read as
// the defaults), and their storing.
pigmenta::OutputSettings loadOutputSettings();
void storeOutputSettings(const pigmenta::OutputSettings& settings);
