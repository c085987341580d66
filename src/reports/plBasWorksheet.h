#pragma once
// The figures of a business activity statement worked out from journal
// entries on the cash basis (an entry counts in the period its date falls
// in), and the entries a person should look at before lodging.
//
// Only the exact types PAYMENTS (money received: sales) and PURCHASES (money
// paid out) count, as in the GST summary, so the labels equal that report's
// totals for the same entries: G1 its "Payments Received", 1A its "GST on
// Payments" and 1B its "GST on Purchases".

#include "plMoney.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct BasEntry
{
    int pid = 0;
    QString type;
    QDate date;
    QString payee;
    QString accountCode;
    Money amount;
    Money gst;
    int documents = 0; // attached to the entry (receipts, tax invoices)
};

// The tax office wants a tax invoice behind the GST credit of a purchase
// above this, GST included.
constexpr Money kTaxInvoiceThreshold = Money::fromRaw(825000); // $82.50

struct BasReviewItem
{
    enum Reason {
        TypeNotCounted, // neither PURCHASES nor PAYMENTS: no label counts it
        NoAccountCode, // the code is empty
        UnknownAccount, // no account has this code
        GstOverridden, // neither zero nor one eleventh of the amount to the cent
        GstAboveAmount, // more GST than the whole amount
    };
    BasEntry entry;
    Reason reason = TypeNotCounted;
    QString text; // the reason in words
};

struct BasFigures
{
    Money totalSales; // G1: amounts received, GST included
    Money gstOnSales; // 1A
    Money gstOnPurchases; // 1B
    Money totalPurchases; // amounts paid out, GST included
    Money salesWithoutGst; // received amounts that carry no GST
    Money purchasesWithoutGst; // paid-out amounts that carry no GST
    Money netGst() const { return gstOnSales - gstOnPurchases; } // above zero: payable
    std::vector<BasReviewItem> review; // in the order the entries were added
    // Purchases counted in 1B above kTaxInvoiceThreshold with no document
    // attached, in the order the entries were added.
    std::vector<BasEntry> missingEvidence;
};

class BasWorksheetCalc
{
public:
    // The codes of the accounts that exist, as stored.
    explicit BasWorksheetCalc(const QStringList &accountCodes);
    void add(const BasEntry &e);
    const BasFigures &figures() const { return m_figures; }

private:
    void review(const BasEntry &e, BasReviewItem::Reason reason, const QString &text);
    QSet<QString> m_codes;
    QHash<QString, QString> m_codeByLower; // to name the account a code differs from only in case
    BasFigures m_figures;
};

// What goes on the form for a label: whole dollars with the cents dropped;
// nothing for a negative figure, which is not written but reviewed.
std::optional<qint64> basFormDollars(Money m);

// The one eleventh of a GST-inclusive amount, to the cent, that the entry
// editor proposes.
Money basStandardGst(Money amount);
