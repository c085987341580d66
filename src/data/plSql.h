#pragma once
// Every statement text the windows issue against the books, in one place and
// word for word as the windows have always issued them (two spellings of the
// accounts list included). Statements that only the data layer, the reports'
// selections, the import's look-ups or the admin tool's bulk work need stay
// beside that code.

#include <QLatin1StringView>

namespace Sql {

// PURSELOG
inline constexpr QLatin1StringView JournalList{
    "select * from purselog order by jrnldate desc, pid desc;"
};
// The copy command: the columns in the order the copy has always named them.
inline constexpr QLatin1StringView JournalCopy{
    "INSERT INTO PURSELOG (JRNLTYPE, JRNLDATE, PAYMETHOD, REFERENCE, PAYEE, DESCRIPTION, AMOUNT, "
    "INCLUDESGST, GST, OVERRIDEGST, ACCOUNTCODE) VALUES (:JRNLTYPE, :JRNLDATE, :PAYMETHOD, "
    ":REFERENCE, "
    ":PAYEE, :DESCRIPTION, :AMOUNT, :INCLUDESGST, :GST, :OVERRIDEGST, :ACCOUNTCODE);"
};
// The entry editor's INSERT; the import and the admin tool write entries with it too.
inline constexpr QLatin1StringView JournalInsert{
    "INSERT INTO PURSELOG (JRNLTYPE, JRNLDATE, PAYMETHOD, REFERENCE, PAYEE, DESCRIPTION, "
    "ACCOUNTCODE, "
    "AMOUNT, INCLUDESGST, GST, OVERRIDEGST) VALUES (:JRNLTYPE, :JRNLDATE, :PAYMETHOD, :REFERENCE, "
    ":PAYEE, "
    ":DESCRIPTION, :ACCOUNTCODE, :AMOUNT, :INCLUDESGST, :GST, :OVERRIDEGST);"
};
// The same INSERT when documents wait to be attached to the new entry in
// the same transaction: it gives back the PID they are attached to.
inline constexpr QLatin1StringView JournalInsertReturningPid{
    "INSERT INTO PURSELOG (JRNLTYPE, JRNLDATE, PAYMETHOD, REFERENCE, PAYEE, DESCRIPTION, "
    "ACCOUNTCODE, AMOUNT, INCLUDESGST, GST, OVERRIDEGST) VALUES (:JRNLTYPE, :JRNLDATE, "
    ":PAYMETHOD, :REFERENCE, :PAYEE, :DESCRIPTION, :ACCOUNTCODE, :AMOUNT, :INCLUDESGST, :GST, "
    ":OVERRIDEGST) RETURNING PID;"
};
inline constexpr QLatin1StringView JournalUpdate{
    "UPDATE PURSELOG SET JRNLTYPE = :JRNLTYPE, JRNLDATE = :JRNLDATE, PAYMETHOD = :PAYMETHOD, "
    "REFERENCE = :REFERENCE, PAYEE = :PAYEE, DESCRIPTION = :DESCRIPTION, AMOUNT = :AMOUNT, "
    "INCLUDESGST = :INCLUDESGST, ACCOUNTCODE = :ACCOUNTCODE, GST = :GST, OVERRIDEGST = "
    ":OVERRIDEGST "
    "WHERE PID = :PID;"
};
// Deleting the current row, by its key.
inline constexpr QLatin1StringView JournalDelete{ "DELETE FROM PURSELOG WHERE PID = :PID" };
inline constexpr QLatin1StringView AccountInUse{
    "select count(*) as iMyCount from purselog where accountcode = :accountcode;"
};

// ACCOUNTS
// The main window's and the entry editor's spelling of the list.
inline constexpr QLatin1StringView AccountsForEntries{
    "select * from Accounts order by accountcode;"
};
// The accounts window's and the reports' spelling.
inline constexpr QLatin1StringView AccountsList{ "select * from accounts order by accountcode;" };
inline constexpr QLatin1StringView AccountCount{
    "SELECT COUNT(*) AS NUMACNTS FROM ACCOUNTS WHERE ACCOUNTCODE = :ACCOUNTCODE;"
};
inline constexpr QLatin1StringView AccountDelete{ "DELETE FROM ACCOUNTS WHERE PID = :PID" };
inline constexpr QLatin1StringView AccountInsert{
    "INSERT INTO ACCOUNTS (ACCOUNTCODE, DESCRIPTION) VALUES (:ACCOUNTCODE, :DESCRIPTION);"
};
inline constexpr QLatin1StringView AccountUpdate{
    "UPDATE ACCOUNTS SET ACCOUNTCODE = :ACCOUNTCODE, DESCRIPTION = :DESCRIPTION WHERE PID = :PID;"
};

// SETTINGS: read as the first row; written only through these two, with PID 1.
inline constexpr QLatin1StringView SettingsRead{ "select * from settings;" };
inline constexpr QLatin1StringView SettingsUpdate{
    "UPDATE SETTINGS SET NAME = :NAME, ADDR1 = :ADDR1, ADDR2 = :ADDR2, SUBURB = :SUBURB, STATE = "
    ":STATE, "
    "PCODE = :PCODE, PHONE = :PHONE, MOBILE = :MOBILE, EMAIL = :EMAIL, WEBSITE = :WEBSITE, "
    "INVOICENUM = :INVOICENUM, GST = :GST, GSTDIV = :GSTDIV, ABN = :ABN, LOGO = :LOGO WHERE PID = "
    ":PID;"
};
inline constexpr QLatin1StringView PasswordUpdate{
    "UPDATE SETTINGS SET PASSWORD = :PASSWORD WHERE PID = :PID;"
};

} // namespace Sql
