// The connection: the settings turned into connection parameters, attaching
// and detaching, and the explicit transaction of bulk work.

#include "plFbClient.h"

#include "plAuditLog.h"
#include "plCrypt.h"
#include "plEmbeddedEngine.h"
#include "plSchemaUpgrade.h"

#include <QDir>

using namespace Firebird;
using namespace FbClient;

ConnectionParams buildConnectionParams(const IniConfig &ini, const QString &programFolder)
{
    ConnectionParams p;
    p.local = ini.sFBProtocol.toUpper() == QLatin1String("LOCAL");
    p.user = ini.sFBName;
    p.password = KRVDecrypt(ini.sFBPassw);
    const QString file = ini.sFBPath + ini.sFBData;
    if (p.local) {
        // A drive letter in the server setting means nothing here; a path is
        // absolute or taken from the program folder.
        QString path = file;
        if (QDir::isRelativePath(path))
            path = programFolder + path;
        path = QDir::cleanPath(path);
        p.databaseName = path;
        p.path = path;
    } else {
        QString server = ini.sFBServer;
        const QString port = ini.sFBPort.trimmed();
        if (!server.contains(QLatin1Char('/')) && !port.isEmpty() && port != QLatin1String("3050"))
            server += QLatin1Char('/') + port;
        p.databaseName = server + QLatin1Char(':') + file;
        p.path = file;
    }
    return p;
}

// ---------------------------------------------------------------------------

namespace {
std::set<TIBODatabase *> &allDatabases()
{
    static std::set<TIBODatabase *> s;
    return s;
}
} // namespace

TIBODatabase::TIBODatabase()
{
    allDatabases().insert(this);
}

TIBODatabase::~TIBODatabase()
{
    Disconnect();
    allDatabases().erase(this);
}

std::vector<TIBODatabase *> TIBODatabase::DisconnectAll()
{
    std::vector<TIBODatabase *> was;
    for (TIBODatabase *db : allDatabases())
        if (db->Connected()) {
            was.push_back(db);
            db->Disconnect();
        }
    return was;
}

void TIBODatabase::ReconnectAll(const std::vector<TIBODatabase *> &dbs)
{
    for (TIBODatabase *db : dbs)
        if (allDatabases().count(db))
            db->Connect();
}

void TIBODatabase::Connect()
{
    if (m_att)
        return;
    if (m_params.local && !embeddedEngineProblem().isEmpty())
        throw DatabaseError(embeddedEngineProblem());
    refuseWhenEnding();
    try {
        Status st;
        ConnectionDpb dpb(st, m_params);
        // The embedded engine's page cache lives in our process: the rows we
        // keep are the real cache, so a modest number of pages is enough.
        if (m_params.local)
            dpb->insertInt(&st, isc_dpb_num_buffers, 256);
        m_att = dispatcher()->attachDatabase(&st, m_params.databaseName.toUtf8().constData(),
                                             dpb.length(st), dpb.buffer(st));
        ++m_epoch;
    } catch (const FbException &e) {
        m_att = nullptr;
        throw toError(e);
    }
    // What the program says of itself for the change record comes first:
    // an upgrade step's own changes are recorded with it. Books of an older
    // version are upgraded before anything reads them; newer ones are refused.
    try {
        setAuditSessionFacts(*this);
        if (!m_params.openAsIs)
            bringBooksUpToDate(*this);
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TIBODatabase::Disconnect()
{
    for (StatementBase *s : m_statements)
        s->releaseHandle();
    if (!m_att)
        return;
    try {
        Status st;
        m_att->detach(&st);
    } catch (const FbException &) {
        m_att->release();
    }
    m_att = nullptr;
}

void TIBODatabase::connectionLost()
{
    for (StatementBase *s : m_statements)
        s->releaseHandle();
    if (m_att) {
        m_att->release();
        m_att = nullptr;
    }
}

IAttachment *TIBODatabase::attachment()
{
    if (!m_att)
        Connect();
    return m_att;
}

void TIBODatabase::cancelOperation()
{
    if (!m_att)
        return;
    try {
        Status st;
        m_att->cancelOperation(&st, fb_cancel_raise);
    } catch (const FbException &) { }
}

// ---------------------------------------------------------------------------

Transaction::Transaction(TIBODatabase &db, const TransactionOptions &options) : m_db(db)
{
    refuseWhenEnding();
    try {
        m_tra = startTransaction(db.attachment(), options);
    } catch (const FbException &e) {
        DatabaseError err = toError(e);
        if (err.connectionLost())
            db.connectionLost();
        throw err;
    }
}

Transaction::~Transaction()
{
    Rollback();
}

void Transaction::Rollback()
{
    if (!m_tra)
        return;
    TransactionGuard g(nullptr);
    g.tra = static_cast<ITransaction *>(m_tra); // rolled back by the guard
    m_tra = nullptr;
}

void Transaction::execute(const QString &sql)
{
    if (!m_tra)
        throw DatabaseError(QStringLiteral("The transaction has already ended."));
    refuseWhenEnding();
    try {
        Status st;
        m_db.attachment()->execute(&st, static_cast<ITransaction *>(m_tra), 0,
                                   sql.toUtf8().constData(), SQL_DIALECT_V6, nullptr, nullptr,
                                   nullptr, nullptr);
    } catch (const FbException &e) {
        throw toError(e);
    }
}

void Transaction::Commit()
{
    if (!m_tra)
        return;
    try {
        Status st;
        static_cast<ITransaction *>(m_tra)->commit(&st);
        m_tra = nullptr;
    } catch (const FbException &e) {
        throw toError(e);
    }
}
