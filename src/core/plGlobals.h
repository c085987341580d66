#pragma once
// The global settings every window reads: the program folder, the INI's
// connection values and the settings row. Each group is one typed value
// (IniConfig, SettingsRow) loaded in one place; the familiar variable names
// are the members of the program's one instance of each.

#include "plMoney.h"

#include <QString>

// The [FIREBIRD] section of purselog.ini, as read (Load: plIniConfig.h).
struct IniConfig
{
    QString sFBData;
    QString sFBPath;
    QString sFBServer;
    QString sFBName;
    QString sFBPassw; // scrambled
    QString sFBPort;
    QString sFBProtocol;
};

// The SETTINGS row, as read (Load: plSettingsRow.h). A missing row reads as
// empty texts and zeros.
struct SettingsRow
{
    QString sDataVersion;
    QString sOwnersName;
    QString sOwnersCompany;
    QString sOwnersAddr1;
    QString sOwnersAddr2;
    QString sOwnersSuburb;
    QString sOwnersState;
    QString sOwnersPCode;
    QString sOwnersPhone;
    QString sOwnersMobile;
    QString sOwnersEmail;
    QString sOwnersWebsite;
    QString sOwnersABN;
    QString sInvoiceNum;
    QString sPassword; // the stored login password (a password hash string), empty: none
    Money curGST;
    int iGSTDIV = 0;
    int iOwnersLogo = 0;
};

// The program's own instances.
extern IniConfig programIni;
extern SettingsRow programSettings;

extern QString sStartDir; // program folder, ending with '/'
extern QString sExeVersion;

inline QString &sFBData = programIni.sFBData;
inline QString &sFBPath = programIni.sFBPath;
inline QString &sFBServer = programIni.sFBServer;
inline QString &sFBName = programIni.sFBName;
inline QString &sFBPassw = programIni.sFBPassw;
inline QString &sFBPort = programIni.sFBPort;
inline QString &sFBProtocol = programIni.sFBProtocol;

inline QString &sDataVersion = programSettings.sDataVersion;
inline QString &sOwnersName = programSettings.sOwnersName;
inline QString &sOwnersCompany = programSettings.sOwnersCompany;
inline QString &sOwnersAddr1 = programSettings.sOwnersAddr1;
inline QString &sOwnersAddr2 = programSettings.sOwnersAddr2;
inline QString &sOwnersSuburb = programSettings.sOwnersSuburb;
inline QString &sOwnersState = programSettings.sOwnersState;
inline QString &sOwnersPCode = programSettings.sOwnersPCode;
inline QString &sOwnersPhone = programSettings.sOwnersPhone;
inline QString &sOwnersMobile = programSettings.sOwnersMobile;
inline QString &sOwnersEmail = programSettings.sOwnersEmail;
inline QString &sOwnersWebsite = programSettings.sOwnersWebsite;
inline QString &sOwnersABN = programSettings.sOwnersABN;
inline QString &sInvoiceNum = programSettings.sInvoiceNum;
inline QString &sPassword = programSettings.sPassword;
inline Money &curGST = programSettings.curGST;
inline int &iGSTDIV = programSettings.iGSTDIV;
inline int &iOwnersLogo = programSettings.iOwnersLogo;
