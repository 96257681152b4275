// Shared pieces of the window tests: small G-code files made on the spot, and
// a window whose dialogs answer themselves.
#pragma once

#include "app/TForm1.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <QLineEdit>

#include <string>
#include <vector>

namespace testsupport {

// A Cura-like file: `layers` layers, each starting with a travel move to its
// height, then an outer wall of `moves` short moves (0.5 mm each) for tool 0
// and, with `twoTools`, a skin of `moves` moves for tool 1.
inline std::string makeGcode(int layers, int moves, bool twoTools = false) {
    std::string g = ";FLAVOR:Marlin\nG28 X0 Y0\nG0 X100.0 Y100.0 Z0.2\n";
    for (int layer = 0; layer < layers; ++layer) {
        const std::string z = std::to_string(0.2 + 0.2 * layer).substr(0, 4);
        g += ";LAYER:" + std::to_string(layer) + "\n";
        if (twoTools) g += "T0\n";
        g += "G0 X100.0 Y100.0 Z" + z + "\n;TYPE:WALL-OUTER\n";
        for (int i = 1; i <= moves; ++i) g += "G1 X" + std::to_string(100 + i) + ".5 Y100.0 E0.1\n";
        g += ";TYPE:FILL\nG1 X90.0 Y90.0 E0.2\n";
        if (twoTools) {
            g += "T1\n;TYPE:SKIN\nG0 X100.0 Y101.0\n";
            for (int i = 1; i <= moves; ++i) g += "G1 X" + std::to_string(100 + i) + ".5 Y101.0 E0.1\n";
            g += ";TYPE:FILL\n";
        }
    }
    return g + "M104 S0\n";
}

// Writes `text` to `name` inside `dir` and returns the path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const std::string& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

// Keeps the window's remembered settings (recent files, output settings) in a
// folder of the test's own, away from the user's real ones.
struct SettingsSandbox {
    SettingsSandbox() {
        static QTemporaryDir folder;
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    }
};

// A window whose dialogs answer from these fields, and which records errors.
struct TestWindow {
    SettingsSandbox sandbox;  // before the window, which reads the settings
    TForm1 form;
    QString openAnswer;      // the file the open dialog returns; empty = cancel
    QString saveAnswer;      // the file the save dialog returns; empty = cancel
    QString openPlanAnswer;  // the plan file the open-plan dialog returns
    QString savePlanAnswer;  // the plan file the save-plan dialog returns
    bool discardAnswer = true;  // the answer to "lose unsaved changes?"
    QStringList errors;
    QStringList warnings;
    QStringList questions;
    QStringList infos;  // title + "\n" + text of each information shown

    TestWindow() {
        form.dialogs.openGcode = [this](QWidget*) { return openAnswer; };
        form.dialogs.saveGcode = [this](QWidget*) { return saveAnswer; };
        form.dialogs.openPlan = [this](QWidget*) { return openPlanAnswer; };
        form.dialogs.savePlan = [this](QWidget*) { return savePlanAnswer; };
        form.dialogs.showError = [this](QWidget*, const QString& m) { errors << m; };
        form.dialogs.showWarning = [this](QWidget*, const QString& m) { warnings << m; };
        form.dialogs.confirmDiscard = [this](QWidget*, const QString& q) {
            questions << q;
            return discardAnswer;
        };
        form.dialogs.showInfo = [this](QWidget*, const QString& title, const QString& text) {
            infos << title + QLatin1Char('\n') + text;
        };
        // The output dialog is cancelled unless a test says otherwise.
        form.dialogs.editOutput = [](QWidget*, pigmenta::OutputSettings&) { return false; };
        form.show();
    }

    void load(const QString& path) {
        openAnswer = path;
        QTest::mouseClick(reinterpret_cast<QWidget*>(findButton("load")), Qt::LeftButton);
    }

    QWidget* findButton(const char* name) { return form.FindComponent(QString::fromLatin1(name)); }
    void click(const char* name) { QTest::mouseClick(findButton(name), Qt::LeftButton); }
};

// The bytes of a file, or nothing when it cannot be read.
inline QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixtures folder beside the project, or an empty text when absent.
inline QString fixture(const char* name) {
    const QString path = QStringLiteral(PIGMENTA_FIXTURES "/") + QString::fromLatin1(name);
    return QFile::exists(path) ? path : QString();
}

// The planned colour of every point of the loaded path, in path order.
inline std::vector<pigmenta::coloreMYC> colours(const TForm1& f) {
    std::vector<pigmenta::coloreMYC> c;
    for (std::size_t i = 0; i < f.state.list_punti.size(); ++i)
        c.push_back(f.state.colori.of(f.state.list_punti[i], i));
    return c;
}

// Types a range into Da: and A: as the program itself would, without the
// edits' change handlers echoing it.
inline void setRange(TForm1& f, const char* start, const char* end) {
    pigmenta::MuteGuard mute(f.state.barra);
    f.Edit2->setText(QString::fromLatin1(start));
    f.Edit3->setText(QString::fromLatin1(end));
}

}  // namespace testsupport
