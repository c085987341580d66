/*
 * Reads the one SETTINGS row through the data module's shared qrySettings query into a
 * SettingsRow; LoadSettings stores the result as the program-wide settings. If the row is missing,
 * every text field is empty and the three numeric fields are zero. A text column the table lacks
 * also reads as empty.
 */
#include "plSettingsRow.h"

#include "plData.h"
#include "plSql.h"

SettingsRow readSettingsRow(TData &dm)
{
    SettingsRow r;
    TIBOQuery &q = dm.qrySettings;
    // The shared query may still be open from an earlier caller, so it is closed before it gets
    // new text and a database.
    q.Close();
    q.setSQL(Sql::SettingsRead);
    q.setDatabase(&dm.IBODatabase);
    q.Open();
    q.First();
    // Checks the column exists before reading it, so books without one of these text columns still
    // load.
    auto text = [&q](const char *name) {
        return q.IsEmpty() || q.fieldIndex(QLatin1String(name)) < 0
                ? QString()
                : q.FieldByName(QLatin1String(name)).AsString();
    };
    r.sDataVersion = text("DATAVERSION");
    r.sOwnersName = text("NAME");
    r.sOwnersCompany = text("COMPANY");
    r.sOwnersAddr1 = text("ADDR1");
    r.sOwnersAddr2 = text("ADDR2");
    r.sOwnersSuburb = text("SUBURB");
    r.sOwnersState = text("STATE");
    r.sOwnersPCode = text("PCODE");
    r.sOwnersPhone = text("PHONE");
    r.sOwnersMobile = text("MOBILE");
    r.sOwnersWebsite = text("WEBSITE");
    r.sOwnersEmail = text("EMAIL");
    r.sOwnersABN = text("ABN");
    r.sPassword = text("PASSWORD");
    r.sInvoiceNum = text("INVOICENUM");
    // Unlike the texts, these three columns are read without the existence check, so they must be
    // present whenever a row exists.
    r.curGST = q.IsEmpty() ? Money() : q.FieldByName(QStringLiteral("GST")).AsCurrency();
    r.iGSTDIV = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("GSTDIV")).AsInteger();
    r.iOwnersLogo = q.IsEmpty() ? 0 : q.FieldByName(QStringLiteral("LOGO")).AsInteger();
    q.Close();
    return r;
}

void LoadSettings(TData *dm)
{
    programSettings = readSettingsRow(*dm);
}
