/*
 * Sums journal entries into BAS figures one at a time and records the entries that need a look.
 * add() sends each entry, by its exact journal type, to the sales or purchase totals. It then
 * checks the account code against the codes given to the constructor and the GST against a
 * standard 1/11. One entry can collect several review items.
 */
#include "plBasWorksheet.h"

#include "plMoney.h"

namespace {
Money magnitude(Money m)
{
    return m < Money() ? -m : m;
}
} // namespace

Money basStandardGst(Money amount)
{
    // Example: 110.00 gives 10.00; RoundCurrency settles amounts that do not divide evenly.
    return RoundCurrency(amount.dividedBy(11));
}

std::optional<qint64> basFormDollars(Money m)
{
    // A negative figure has no form value; otherwise the fraction is dropped, not rounded, so
    // 1234.99 gives 1234.
    if (m < Money())
        return std::nullopt;
    return m.raw() / Money::Scale;
}

BasWorksheetCalc::BasWorksheetCalc(const QStringList &accountCodes)
{
    for (const QString &c : accountCodes) {
        m_codes.insert(c);
        // The lower-case map serves only to hint at a code that differs in case.
        m_codeByLower.insert(c.toLower(), c);
    }
}

void BasWorksheetCalc::review(const BasEntry &e, BasReviewItem::Reason reason, const QString &text)
{
    m_figures.review.push_back(BasReviewItem{ e, reason, text });
}

void BasWorksheetCalc::add(const BasEntry &e)
{
    BasFigures &f = m_figures;
    // Exact comparison, as every report makes it: "purchases" is not PURCHASES.
    if (e.type == QLatin1String("PAYMENTS")) {
        // Entries typed PAYMENTS feed the sales labels.
        f.totalSales += e.amount;
        f.gstOnSales += e.gst;
        // A zero-GST entry counts both in the total and in the without-GST figure.
        if (e.gst.isZero())
            f.salesWithoutGst += e.amount;
    } else if (e.type == QLatin1String("PURCHASES")) {
        f.totalPurchases += e.amount;
        f.gstOnPurchases += e.gst;
        // Only purchases that carry GST can be missing evidence: the amount must be strictly above
        // kTaxInvoiceThreshold with no documents.
        if (e.gst.isZero())
            f.purchasesWithoutGst += e.amount;
        // A credit claimed in 1B without the tax invoice behind it.
        else if (e.amount > kTaxInvoiceThreshold && e.documents == 0)
            f.missingEvidence.push_back(e);
    } else {
        review(e, BasReviewItem::TypeNotCounted,
               e.type.isEmpty()
                       ? QStringLiteral("No journal type, so it is counted in no BAS label")
                       : QStringLiteral("Journal type \"%1\" is neither PURCHASES nor PAYMENTS, "
                                        "so it is counted in no BAS label")
                                 .arg(e.type));
    }

    if (e.accountCode.isEmpty()) {
        review(e, BasReviewItem::NoAccountCode, QStringLiteral("No account code"));
    } else if (!m_codes.contains(e.accountCode)) {
        // The exact test failed, so this looks for a code in the books that differs only in case.
        const QString other = m_codeByLower.value(e.accountCode.toLower());
        review(e, BasReviewItem::UnknownAccount,
               other.isEmpty()
                       ? QStringLiteral("No account %1").arg(e.accountCode)
                       : QStringLiteral("No account %1 (only %2)").arg(e.accountCode, other));
    }

    const Money standard = basStandardGst(e.amount);
    // A zero GST is never flagged here, only a non-zero one that differs from 1/11.
    if (!e.gst.isZero() && e.gst != standard)
        review(e, BasReviewItem::GstOverridden,
               QStringLiteral("GST over-ridden: 1/11 is %1").arg(standard.toString(2)));
    // Signs are ignored, so GST of -20 on an amount of 15 is flagged just as 20 on 15 is.
    if (magnitude(e.gst) > magnitude(e.amount))
        review(e, BasReviewItem::GstAboveAmount, QStringLiteral("GST above the amount"));
}
