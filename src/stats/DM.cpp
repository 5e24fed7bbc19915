#include "stats/DM.h"

#include <QtGlobal>

#include "platform/core/System.h"
#include "platform/db/DataPlace.h"

TFrmDM* FrmDM = nullptr;

TFrmDM::TFrmDM(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("FrmDM"));
  DataModuleCreate();
}

TFrmDM::~TFrmDM() {
  ADOConnection.Close();
  // A save at exit that comes later must find no data module rather than a freed one.
  if (FrmDM == this) FrmDM = nullptr;
}

QString TFrmDM::BuildConnectionString(const QString& folder) {
  return QStringLiteral("Provider=") + QLatin1String(platform::kSqliteProvider) +
         QStringLiteral(";Persist Security Info=False;Data Source=") + folder +
         QStringLiteral("/Data/eye.mdb") + QStringLiteral(";");
}

void TFrmDM::DataModuleCreate() {
  try {
    ADOConnection.Close();
    ADOConnection.SetConnected(false);
    // Beside the program when its folder is the user's, else in the user's data
    // folder (made from the delivered database at the user's first start).
    const platform::DataPlace place =
        platform::PrepareDataPlace(platform::CurrentDataPlaceFacts(platform::GetSystem().ExeDir()));
    if (!place.note.isEmpty()) qWarning("talvenor: %s", qUtf8Printable(place.note));
    // With no folder at all every statement fails naming the missing source.
    ADOConnection.SetConnectionString(
        place.folder.isEmpty()
            ? QStringLiteral("Provider=") + QLatin1String(platform::kSqliteProvider) +
                  QStringLiteral(";Persist Security Info=False;Data Source=;")
            : BuildConnectionString(place.folder));
    ADOConnection.SetConnected(true);
    ADOConnection.Open();
  } catch (...) {
    // A database that cannot be opened now is tried again by the next statement.
  }
}
