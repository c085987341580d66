#pragma once
// Statement files shaped like the ones banks hand out, made by the tests:
// OFX 1.02 (SGML header, unclosed elements), OFX 2.11 (XML), QFX (OFX 1.02
// with Intuit's sign-on extras), QIF bank files and CSV exports.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace StatementFiles {

struct OfxTxn
{
    QByteArray type; // TRNTYPE: CHECK, POS, DEBIT, CREDIT, DIRECTDEBIT ...
    QByteArray posted; // DTPOSTED as written: 20240802, 20240804235959[-5:EST]
    QByteArray amount; // TRNAMT as written
    QByteArray fitId;
    QByteArray checkNum; // empty: none
    QByteArray refNum; // empty: none
    QByteArray name; // bytes as they stand in the file
    QByteArray memo; // empty: none
};

// OFX 1.02 with the given header values (ENCODING, CHARSET).
QByteArray Ofx102(const std::vector<OfxTxn> &txns, const QByteArray &encoding = "USASCII",
                  const QByteArray &charset = "1252", bool quicken = false);
// OFX 2.11, XML; names and memos are escaped as XML requires.
QByteArray Ofx211(const std::vector<OfxTxn> &txns);

// The line (from 1) on which the n-th "<STMTTRN>" of a file starts.
int LineOfTransaction(const QByteArray &file, int n);

// The sample every OFX form carries: a cheque, a card purchase late at night
// in New York time, money in, a direct debit, in that order.
std::vector<OfxTxn> SampleTransactions();

QString Write(const QString &dir, const QString &name, const QByteArray &content);

} // namespace StatementFiles
