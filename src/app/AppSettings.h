// The program's remembered settings (recent files, output settings): one INI
// file in the user's configuration folder. Tests redirect it with
// QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder).
#pragma once

#include <QSettings>
#include <QStringList>
#include <memory>

std::unique_ptr<QSettings> appSettings();

// The recent files, newest first, at most kRecentFiles.
inline constexpr int kRecentFiles = 8;
QStringList recentFiles();
// Puts `file` (made absolute) first in the recent files, drops its older entry
// and whatever is past kRecentFiles; returns the new list.
QStringList rememberRecentFile(const QString& file);
