// The data module: one connection and its three queries.

#include "plData.h"

// All three queries share the module's one database object.
TData::TData(QObject *owner, bool connectNow) : QObject(owner)
{
    qryPurselog.setDatabase(&IBODatabase);
    qryAccounts.setDatabase(&IBODatabase);
    qrySettings.setDatabase(&IBODatabase);
    if (connectNow)
        DataModuleCreate();
}

TData::~TData()
{
    qryPurselog.Close();
    qryAccounts.Close();
    qrySettings.Close();
    IBODatabase.Disconnect();
}

void TData::DataModuleCreate()
{
    // Each call drops an existing attachment and reconnects with parameters built afresh from the
    // program's INI.
    if (IBODatabase.Connected())
        IBODatabase.Disconnect();
    IBODatabase.setParams(buildConnectionParams());
    IBODatabase.Connect();
}
