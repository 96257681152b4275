/*
 * Edits and stores the output settings of a save. The dialog maps an OutputSettings onto a combo
 * box and four spin boxes and back. setSettings records both the values it was given and what the
 * boxes then showed, so that settings can return unrounded values the user left alone.
 * loadOutputSettings and storeOutputSettings read and write the same values in the "output" group
 * of the application settings. The loader keeps each default unless the stored value parses as a
 * number within its bounds.
 */
#include "app/OutputDialog.h"

#include "app/AppSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSettings>
#include <QSpinBox>

using namespace pigmenta;

namespace {
// The order matches the combo box items added in the constructor, so a combo index maps straight
// into this array.
constexpr Firmware kFirmwares[] = {Firmware::Marlin, Firmware::RepRapFirmware, Firmware::Klipper};
}  // namespace

OutputDialog::OutputDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Uscita"));
    auto* form = new QFormLayout(this);
    firmware = new QComboBox(this);
    firmware->setObjectName(QStringLiteral("firmware"));
    firmware->addItems({QStringLiteral("Marlin"), QStringLiteral("RepRapFirmware"), QStringLiteral("Klipper")});
    tool = new QSpinBox(this);
    tool->setObjectName(QStringLiteral("tool"));
    tool->setRange(0, kMaxMixTool);
    minShare = new QDoubleSpinBox(this);
    minShare->setObjectName(QStringLiteral("minShare"));
    minShare->setRange(0, kMaxMinSharePercent);
    minShare->setDecimals(1);
    minShare->setSuffix(QStringLiteral(" %"));
    lead = new QDoubleSpinBox(this);
    lead->setObjectName(QStringLiteral("lead"));
    lead->setRange(0, kMaxLeadMm3);
    lead->setDecimals(2);
    lead->setSuffix(QStringLiteral(" mm³"));
    diameter = new QDoubleSpinBox(this);
    diameter->setObjectName(QStringLiteral("diameter"));
    // The lower bound keeps the diameter above zero.
    diameter->setRange(0.01, kMaxFilamentDiameter);
    diameter->setDecimals(2);
    diameter->setSingleStep(0.05);
    diameter->setSuffix(QStringLiteral(" mm"));
    form->addRow(tr("Firmware"), firmware);
    form->addRow(tr("Estrusore di miscelazione"), tool);
    form->addRow(tr("Quota minima per canale"), minShare);
    form->addRow(tr("Anticipo del cambio colore"), lead);
    form->addRow(tr("Diametro del filamento"), diameter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // Starts from the default settings, so set_ and shown_ agree with the boxes before any other
    // call.
    setSettings(OutputSettings{});
}

void OutputDialog::setSettings(const OutputSettings& s) {
    // A firmware that is not in kFirmwares leaves the combo box's selection unchanged.
    for (int i = 0; i < 3; ++i)
        if (kFirmwares[i] == s.firmware) firmware->setCurrentIndex(i);
    tool->setValue(s.tool);
    minShare->setValue(s.minSharePercent);
    lead->setValue(s.leadMm3);
    diameter->setValue(s.filamentDiameter);
    set_ = s;
    // shown_ is read back after the boxes have clamped and rounded, so it holds what the user
    // sees: minShare set to 12.34 shows 12.3, and shown_ records 12.3.
    shown_ = OutputSettings{s.firmware, tool->value(), minShare->value(), lead->value(), diameter->value()};
}

OutputSettings OutputDialog::settings() const {
    OutputSettings s;
    // currentIndex is −1 when nothing is selected; the clamp then picks the first firmware.
    s.firmware = kFirmwares[std::max(0, firmware->currentIndex())];
    // If a box still shows what it showed at setSettings, the value that was set comes back: 12.34
    // set, 12.3 shown and untouched gives 12.34, while a change to 12.5 gives 12.5.
    const auto keep = [](double shown, double shownAtSet, double set) { return shown == shownAtSet ? set : shown; };
    s.tool = tool->value();
    s.minSharePercent = keep(minShare->value(), shown_.minSharePercent, set_.minSharePercent);
    s.leadMm3 = keep(lead->value(), shown_.leadMm3, set_.leadMm3);
    s.filamentDiameter = keep(diameter->value(), shown_.filamentDiameter, set_.filamentDiameter);
    return s;
}

OutputSettings loadOutputSettings() {
    auto settings = appSettings();
    OutputSettings s;
    settings->beginGroup(QStringLiteral("output"));
    // A missing or unrecognised firmware name keeps the default firmware.
    if (auto f = firmwareFromName(settings->value(QStringLiteral("firmware")).toString().toStdString()))
        s.firmware = *f;
    // Each value is taken only when it is a number within the bounds a plan
    // accepts: a saved file records them in its plan line.
    bool ok = false;
    const int tool = settings->value(QStringLiteral("tool"), 0).toInt(&ok);
    if (ok && tool >= 0 && tool <= kMaxMixTool) s.tool = tool;
    const double share = settings->value(QStringLiteral("min_share"), 0).toDouble(&ok);
    if (ok && share >= 0 && share <= kMaxMinSharePercent) s.minSharePercent = share;
    const double lead = settings->value(QStringLiteral("lead_mm3"), 0).toDouble(&ok);
    if (ok && lead >= 0 && lead <= kMaxLeadMm3) s.leadMm3 = lead;
    const double diameter = settings->value(QStringLiteral("filament_diameter"), 1.75).toDouble(&ok);
    if (ok && diameter > 0 && diameter <= kMaxFilamentDiameter) s.filamentDiameter = diameter;
    return s;
}

void storeOutputSettings(const OutputSettings& s) {
    auto settings = appSettings();
    settings->beginGroup(QStringLiteral("output"));
    // The firmware is stored by name, the form the loader parses with firmwareFromName; the keys
    // match those loadOutputSettings reads.
    settings->setValue(QStringLiteral("firmware"), QString::fromLatin1(firmwareName(s.firmware)));
    settings->setValue(QStringLiteral("tool"), s.tool);
    settings->setValue(QStringLiteral("min_share"), s.minSharePercent);
    settings->setValue(QStringLiteral("lead_mm3"), s.leadMm3);
    settings->setValue(QStringLiteral("filament_diameter"), s.filamentDiameter);
}
