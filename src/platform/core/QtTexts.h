#pragma once

class QCoreApplication;

namespace platform {

// Qt's own texts (the standard buttons, the file dialog, the context menus of
// text fields) in Simplified Chinese, whatever the system's language, from
// Qt's translations (Debian's qt6-translations-l10n). Call it before any
// window is made. False when they are not installed: those texts stay English.
bool InstallQtChinese(QCoreApplication& app);

}  // namespace platform
