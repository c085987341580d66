// The schema version of the books and the numbered steps that upgrade them.
//
// To add a step: append a SchemaStep to the list in schemaSteps() with the
// next number, a title and its statements (docs/DESIGN.md, "Upgrading the
// books"). A step that has been released is never changed again: books in
// the field have run it as it was; a correction is a new step.

#include "plSchemaUpgrade.h"

#include "plData.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

namespace {

// A step waits this long at a time for another program's step before it
// looks at the version again.
constexpr int kStepLockTimeout = 2; // seconds

QString describeStep(const SchemaStep &s)
{
    return QStringLiteral("version %1 (%2)").arg(s.version).arg(s.title);
}

// --- Step 2: the change record ------------------------------------------------
//
// What these functions write is part of released steps: never change them;
// a later change of a trigger is a new step with a new text.

// A column the change record keeps: how its values are written.
struct AuditColumn
{
    const char *name;
    enum Kind { Text, Plain, Hidden } kind; // Plain: numbers and dates, never ':', ',' or ';'
};

// One value of a column as the change record writes it (see plAuditLog.h):
// "~" for NULL, "*" for a value never written, "<length>:<text>", or a number
// or date as it is.
QString auditValue(const AuditColumn &c, const QString &row)
{
    const QString v = row + QLatin1Char('.') + QLatin1String(c.name);
    switch (c.kind) {
    case AuditColumn::Text:
        return QStringLiteral("coalesce(char_length(%1) || ':' || %1, '~')").arg(v);
    case AuditColumn::Plain:
        return QStringLiteral("coalesce(%1, '~')").arg(v);
    case AuditColumn::Hidden:
        break;
    }
    return QStringLiteral("iif(%1 is null, '~', '*')").arg(v);
}

// The part of a change that names one column: NAME=before,after;
QString auditPair(const AuditColumn &c)
{
    return QStringLiteral("'%1=' || %2 || ',' || %3 || ';'")
            .arg(QLatin1String(c.name), auditValue(c, QStringLiteral("OLD")),
                 auditValue(c, QStringLiteral("NEW")));
}

// The session the trigger's change belongs to, found once per connection:
// what the engine knows of the connection, and what the program said of
// itself right after connecting (plAuditLog.h, setAuditSessionFacts). A
// session number another connection set is never taken.
const char *const kAuditSessionBlock = R"(
  S = RDB$GET_CONTEXT('USER_SESSION', 'PL_AUDIT_SID');
  IF (S IS NULL OR NOT EXISTS (SELECT 1 FROM AUDITSESSIONS WHERE SID = :S AND CONNID = CURRENT_CONNECTION)) THEN
  BEGIN
    INSERT INTO AUDITSESSIONS (CONNID, ATTACHEDAT, DBUSER, OSUSER, PROCESS, PROCESSID, HOST, PROGRAM)
    SELECT CURRENT_CONNECTION, A.MON$TIMESTAMP, CURRENT_USER,
      COALESCE(A.MON$REMOTE_OS_USER, RDB$GET_CONTEXT('USER_SESSION', 'PL_OSUSER')),
      COALESCE(A.MON$REMOTE_PROCESS, RDB$GET_CONTEXT('USER_SESSION', 'PL_PROCESS')),
      COALESCE(A.MON$REMOTE_PID, RDB$GET_CONTEXT('USER_SESSION', 'PL_PROCESSID')),
      A.MON$REMOTE_HOST, RDB$GET_CONTEXT('USER_SESSION', 'PL_PROGRAM')
    FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION
    RETURNING SID INTO S;
    RDB$SET_CONTEXT('USER_SESSION', 'PL_AUDIT_SID', S);
  END
)";

// The trigger that records every insert, update and delete of a table: the
// whole row for an insert or a delete, the changed columns for an update.
// `check` runs first (a refusal leaves no record and no change), with the
// variables `declarations` declares.
// `withStep` (step 4 and later): each record also carries the undo step the
// program marked the change with (plUndoStep.h), set for one transaction or
// for the session. `key`: the column the record names the row by (ROWPID).
QString auditTrigger(const char *table, const std::vector<AuditColumn> &columns,
                     const QString &declarations = QString(), const QString &check = QString(),
                     bool withStep = false, const char *key = "PID")
{
    QStringList inserted, deleted, updated;
    for (const AuditColumn &c : columns) {
        const QString name = QLatin1String(c.name);
        const QString oldValue = auditValue(c, QStringLiteral("OLD"));
        const QString newValue = auditValue(c, QStringLiteral("NEW"));
        inserted << QStringLiteral("'%1=~,' || %2 || ';'").arg(name, newValue);
        deleted << QStringLiteral("'%1=' || %2 || ',~;'").arg(name, oldValue);
        // Texts compare equal whatever blanks end them; the record keeps
        // such a change too.
        const QString changed = c.kind == AuditColumn::Text
                ? QStringLiteral("OLD.%1 IS DISTINCT FROM NEW.%1 OR OCTET_LENGTH(OLD.%1) IS "
                                 "DISTINCT FROM OCTET_LENGTH(NEW.%1)")
                          .arg(name)
                : QStringLiteral("OLD.%1 IS DISTINCT FROM NEW.%1").arg(name);
        updated << QStringLiteral("  IF (%1) THEN C = C || %2;").arg(changed, auditPair(c));
    }
    const QString sep = QStringLiteral("\n      || ");
    const QString stepColumn = withStep ? QStringLiteral(", STEPID") : QString();
    const QString stepValue = withStep
            ? QStringLiteral(", COALESCE(RDB$GET_CONTEXT('USER_TRANSACTION', 'PL_STEP'), "
                             "RDB$GET_CONTEXT('USER_SESSION', 'PL_STEP'))")
            : QString();
    QString text =
            QStringLiteral(
                    "CREATE OR ALTER TRIGGER %1_AUDIT FOR %1 ACTIVE AFTER INSERT OR UPDATE OR "
                    "DELETE POSITION 32000 AS\n"
                    "DECLARE C VARCHAR(2500) = '';\n"
                    "DECLARE S INTEGER;\n"
                    "%7BEGIN\n%2%3"
                    "  IF (INSERTING) THEN\n    C = %4;\n"
                    "  ELSE IF (DELETING) THEN\n    C = %5;\n"
                    "  ELSE BEGIN\n%6\n  END\n"
                    "  INSERT INTO AUDITLOG (SID, TRANSID, CHANGEDAT, TABLENAME, ROWPID, "
                    "OPERATION, CHANGES@STEPCOLUMN@)\n"
                    "  VALUES (:S, CURRENT_TRANSACTION, CURRENT_TIMESTAMP, '%1', "
                    "COALESCE(NEW.@KEY@, OLD.@KEY@), CASE WHEN INSERTING THEN 'I' WHEN UPDATING "
                    "THEN 'U' ELSE 'D' END, :C@STEPVALUE@);\n"
                    "END")
                    .arg(QLatin1String(table), check, QLatin1String(kAuditSessionBlock),
                         inserted.join(sep), deleted.join(sep), updated.join(QLatin1Char('\n')),
                         declarations);
    // Filled in after the numbered arguments, whose texts may hold '%'.
    text.replace(QLatin1String("@STEPCOLUMN@"), stepColumn);
    text.replace(QLatin1String("@STEPVALUE@"), stepValue);
    text.replace(QLatin1String("@KEY@"), QLatin1String(key));
    return text;
}

// A table whose rows are only ever added.
QString readOnlyTrigger(const char *table, const char *what)
{
    return QStringLiteral("CREATE OR ALTER TRIGGER %1_READONLY FOR %1 ACTIVE BEFORE UPDATE OR "
                          "DELETE POSITION 0 AS BEGIN EXCEPTION PL_READONLY USING ('%2'); END")
            .arg(QLatin1String(table), QLatin1String(what));
}

const std::vector<AuditColumn> kJournalColumns = {
    { "PID", AuditColumn::Plain },        { "JRNLTYPE", AuditColumn::Text },
    { "JRNLDATE", AuditColumn::Plain },   { "PAYMETHOD", AuditColumn::Text },
    { "REFERENCE", AuditColumn::Text },   { "PAYEE", AuditColumn::Text },
    { "DESCRIPTION", AuditColumn::Text }, { "ACCOUNTCODE", AuditColumn::Text },
    { "AMOUNT", AuditColumn::Plain },     { "INCLUDESGST", AuditColumn::Plain },
    { "GST", AuditColumn::Plain },        { "OVERRIDEGST", AuditColumn::Plain },
};

const std::vector<AuditColumn> kAccountColumns = {
    { "PID", AuditColumn::Plain },
    { "ACCOUNTCODE", AuditColumn::Text },
    { "DESCRIPTION", AuditColumn::Text },
};
const std::vector<AuditColumn> kSettingsColumns = {
    { "PID", AuditColumn::Plain },        { "NAME", AuditColumn::Text },
    { "COMPANY", AuditColumn::Text },     { "ADDR1", AuditColumn::Text },
    { "ADDR2", AuditColumn::Text },       { "SUBURB", AuditColumn::Text },
    { "STATE", AuditColumn::Text },       { "PCODE", AuditColumn::Text },
    { "PHONE", AuditColumn::Text },       { "MOBILE", AuditColumn::Text },
    { "EMAIL", AuditColumn::Text },       { "WEBSITE", AuditColumn::Text },
    { "ABN", AuditColumn::Text },         { "INVOICENUM", AuditColumn::Text },
    { "PASSWORD", AuditColumn::Hidden },  { "GST", AuditColumn::Plain },
    { "GSTDIV", AuditColumn::Plain },     { "LOGO", AuditColumn::Plain },
    { "DATAVERSION", AuditColumn::Text },
};

QStringList changeRecordStep()
{
    return {
        QStringLiteral("CREATE EXCEPTION PL_READONLY '@1 can only be added to, never changed "
                       "or deleted.'"),
        QStringLiteral("CREATE TABLE AUDITSESSIONS (\n"
                       "  SID INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n"
                       "  CONNID BIGINT NOT NULL,\n"
                       "  ATTACHEDAT TIMESTAMP,\n"
                       "  DBUSER VARCHAR(63),\n"
                       "  OSUSER VARCHAR(255),\n"
                       "  PROCESS VARCHAR(255),\n"
                       "  PROCESSID INTEGER,\n"
                       "  HOST VARCHAR(255),\n"
                       "  PROGRAM VARCHAR(255),\n"
                       "  CONSTRAINT PK_AUDITSESSIONS PRIMARY KEY (SID))"),
        QStringLiteral("CREATE TABLE AUDITLOG (\n"
                       "  AID BIGINT GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n"
                       "  SID INTEGER NOT NULL,\n"
                       "  TRANSID BIGINT NOT NULL,\n"
                       "  CHANGEDAT TIMESTAMP NOT NULL,\n"
                       "  TABLENAME VARCHAR(31) NOT NULL,\n"
                       "  ROWPID INTEGER,\n"
                       "  OPERATION CHAR(1) NOT NULL,\n"
                       "  CHANGES VARCHAR(2500),\n"
                       "  CONSTRAINT PK_AUDITLOG PRIMARY KEY (AID))"),
        // The history of one row, and records by date, newest first.
        QStringLiteral("CREATE INDEX IX_AUDITLOG_ROW ON AUDITLOG (TABLENAME, ROWPID)"),
        QStringLiteral("CREATE DESCENDING INDEX IX_AUDITLOG_TIME ON AUDITLOG (CHANGEDAT, AID)"),
        // The hash chain over the records, in blocks (plAuditLog.cpp), and
        // the seals: the chain's head at each safe point.
        QStringLiteral("CREATE TABLE AUDITCHAIN (\n"
                       "  FIRSTAID BIGINT NOT NULL,\n"
                       "  LASTAID BIGINT NOT NULL,\n"
                       "  PREVAID BIGINT NOT NULL,\n"
                       "  LINKS VARCHAR(8000) CHARACTER SET ASCII NOT NULL,\n"
                       "  CONSTRAINT PK_AUDITCHAIN PRIMARY KEY (FIRSTAID))"),
        QStringLiteral("CREATE TABLE AUDITSEALS (\n"
                       "  SEALID INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n"
                       "  SEALEDAT TIMESTAMP NOT NULL,\n"
                       "  FIRSTAID BIGINT NOT NULL,\n"
                       "  LASTAID BIGINT NOT NULL,\n"
                       "  RECORDS INTEGER NOT NULL,\n"
                       "  HEAD VARCHAR(64) CHARACTER SET ASCII NOT NULL,\n"
                       "  SID INTEGER,\n"
                       "  CONSTRAINT PK_AUDITSEALS PRIMARY KEY (SEALID))"),
        readOnlyTrigger("AUDITLOG", "The change record"),
        readOnlyTrigger("AUDITSESSIONS", "The change record"),
        readOnlyTrigger("AUDITCHAIN", "The seal of the change record"),
        readOnlyTrigger("AUDITSEALS", "The seal of the change record"),
        auditTrigger("PURSELOG", kJournalColumns),
        auditTrigger("ACCOUNTS", kAccountColumns),
        auditTrigger("SETTINGS", kSettingsColumns),
    };
}

// --- Step 3: lodged periods ---------------------------------------------------

// The lock on a journal entry's date (the old one and the new one): no entry
// dated in a locked period is added, changed or deleted.
const char *const kPeriodLockDeclarations =
        "DECLARE PS DATE;\nDECLARE PE DATE;\nDECLARE PL DATE;\n";
const char *const kPeriodLockCheck = R"(  IF (NOT DELETING AND NEW.JRNLDATE IS NOT NULL) THEN
  BEGIN
    PS = NULL;
    SELECT FIRST 1 STARTDATE, ENDDATE, LODGEDON FROM PERIODS
      WHERE LOCKED = 1 AND STARTDATE <= NEW.JRNLDATE AND ENDDATE >= NEW.JRNLDATE
      INTO :PS, :PE, :PL;
    IF (PS IS NOT NULL) THEN EXCEPTION PL_PERIOD_LOCKED USING (PS, PE, PL, NEW.JRNLDATE);
  END
  IF (NOT INSERTING AND OLD.JRNLDATE IS NOT NULL) THEN
  BEGIN
    PS = NULL;
    SELECT FIRST 1 STARTDATE, ENDDATE, LODGEDON FROM PERIODS
      WHERE LOCKED = 1 AND STARTDATE <= OLD.JRNLDATE AND ENDDATE >= OLD.JRNLDATE
      INTO :PS, :PE, :PL;
    IF (PS IS NOT NULL) THEN EXCEPTION PL_PERIOD_LOCKED USING (PS, PE, PL, OLD.JRNLDATE);
  END
)";

QStringList lodgedPeriodsStep()
{
    const std::vector<AuditColumn> periods = {
        { "PID", AuditColumn::Plain },         { "STARTDATE", AuditColumn::Plain },
        { "ENDDATE", AuditColumn::Plain },     { "LOCKED", AuditColumn::Plain },
        { "LID", AuditColumn::Plain },         { "LODGEDON", AuditColumn::Plain },
        { "UNLOCKREASON", AuditColumn::Text },
    };
    return {
        // "PERIOD <first day> <last day> <lodged on> <the entry's date>": the
        // program puts it in words (plFbClient.cpp).
        QStringLiteral("CREATE EXCEPTION PL_PERIOD_LOCKED 'PERIOD @1 @2 @3 @4'"),
        QStringLiteral("CREATE EXCEPTION PL_PERIOD_RULE '@1'"),
        QStringLiteral("CREATE SEQUENCE LODGEMENT_IDS"),
        QStringLiteral("CREATE TABLE PERIODS (\n"
                       "  PID INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n"
                       "  STARTDATE DATE NOT NULL,\n"
                       "  ENDDATE DATE NOT NULL,\n"
                       "  LOCKED SMALLINT NOT NULL,\n"
                       "  LID INTEGER NOT NULL,\n"
                       "  LODGEDON DATE NOT NULL,\n"
                       "  UNLOCKREASON VARCHAR(500),\n"
                       "  CONSTRAINT PK_PERIODS PRIMARY KEY (PID),\n"
                       "  CONSTRAINT UQ_PERIODS_DATES UNIQUE (STARTDATE, ENDDATE),\n"
                       "  CONSTRAINT CK_PERIODS_DATES CHECK (ENDDATE >= STARTDATE),\n"
                       "  CONSTRAINT CK_PERIODS_LOCKED CHECK (LOCKED IN (0, 1)))"),
        QStringLiteral("CREATE TABLE LODGEMENTS (\n"
                       "  LID INTEGER NOT NULL,\n"
                       "  STARTDATE DATE NOT NULL,\n"
                       "  ENDDATE DATE NOT NULL,\n"
                       "  LODGEDON DATE NOT NULL,\n"
                       "  RECORDEDAT TIMESTAMP NOT NULL,\n"
                       "  LABELG1 NUMERIC(18,4) NOT NULL,\n"
                       "  LABEL1A NUMERIC(18,4) NOT NULL,\n"
                       "  LABEL1B NUMERIC(18,4) NOT NULL,\n"
                       "  ENTRIES INTEGER NOT NULL,\n"
                       "  SNAPSHOT VARCHAR(64) CHARACTER SET ASCII NOT NULL,\n"
                       "  SEALEDAID BIGINT,\n"
                       "  CHAINHEAD VARCHAR(64) CHARACTER SET ASCII,\n"
                       "  CONSTRAINT PK_LODGEMENTS PRIMARY KEY (LID))"),
        QStringLiteral("CREATE INDEX IX_LODGEMENTS_PERIOD ON LODGEMENTS (STARTDATE, ENDDATE)"),
        // The entries of a lodged period as they were lodged: the journal's
        // columns, as they stand in PURSELOG.
        QStringLiteral("CREATE TABLE LODGEDENTRIES (\n"
                       "  LID INTEGER NOT NULL,\n"
                       "  PID INTEGER NOT NULL,\n"
                       "  JRNLTYPE VARCHAR(20),\n"
                       "  JRNLDATE DATE,\n"
                       "  PAYMETHOD VARCHAR(20),\n"
                       "  REFERENCE VARCHAR(50),\n"
                       "  PAYEE VARCHAR(80),\n"
                       "  DESCRIPTION VARCHAR(80),\n"
                       "  ACCOUNTCODE VARCHAR(20),\n"
                       "  AMOUNT NUMERIC(18,4),\n"
                       "  INCLUDESGST INTEGER,\n"
                       "  GST NUMERIC(18,4),\n"
                       "  OVERRIDEGST INTEGER,\n"
                       "  CONSTRAINT PK_LODGEDENTRIES PRIMARY KEY (LID, PID))"),
        readOnlyTrigger("LODGEMENTS", "A lodgement"),
        readOnlyTrigger("LODGEDENTRIES", "A lodgement"),
        QStringLiteral(
                "CREATE OR ALTER TRIGGER PERIODS_RULES FOR PERIODS ACTIVE BEFORE UPDATE OR DELETE "
                "POSITION 0 AS\n"
                "BEGIN\n"
                "  IF (DELETING) THEN\n"
                "    EXCEPTION PL_PERIOD_RULE USING ('A lodged period is never deleted; unlock "
                "it instead.');\n"
                "  IF (NEW.STARTDATE <> OLD.STARTDATE OR NEW.ENDDATE <> OLD.ENDDATE) THEN\n"
                "    EXCEPTION PL_PERIOD_RULE USING ('A lodged period keeps its dates.');\n"
                "  IF (OLD.LOCKED = 1 AND NEW.LOCKED = 0 AND COALESCE(TRIM(NEW.UNLOCKREASON), "
                "'') = '') THEN\n"
                "    EXCEPTION PL_PERIOD_RULE USING ('A lodged period is unlocked only with a "
                "reason.');\n"
                "  IF (OLD.LOCKED = 0 AND NEW.LOCKED = 1 AND NEW.LID = OLD.LID) THEN\n"
                "    EXCEPTION PL_PERIOD_RULE USING ('A period is locked again only with a new "
                "lodgement.');\n"
                "END"),
        auditTrigger("PERIODS", periods),
        // The journal's own trigger now checks the lock first.
        auditTrigger("PURSELOG", kJournalColumns, QLatin1String(kPeriodLockDeclarations),
                     QLatin1String(kPeriodLockCheck)),
    };
}

// --- Step 4: undo steps --------------------------------------------------------
//
// The steps a user can undo (plUndoStep.h): UNDOSTEPS holds one row per step
// (its PID is the step's number), and every change record names the step it
// belongs to (AUDITLOG.STEPID, copied by the triggers from what the program
// set before the change). Changes of UNDOSTEPS are recorded too.

const std::vector<AuditColumn> kUndoStepColumns = {
    { "PID", AuditColumn::Plain },      { "KIND", AuditColumn::Text },
    { "TARGET", AuditColumn::Plain },   { "DBUSER", AuditColumn::Text },
    { "OSUSER", AuditColumn::Text },    { "MADEAT", AuditColumn::Plain },
    { "TITLE", AuditColumn::Text },     { "STATE", AuditColumn::Text },
    { "UNDONEBY", AuditColumn::Plain },
};

QStringList undoStepsStep()
{
    // KIND: C a change, U an undo, R a redo (TARGET: the change step).
    // STATE of a change: D done, U undone (UNDONEBY: the last undo of it),
    // X undone and no longer redoable (its user made a new change since).
    return {
        QStringLiteral("CREATE TABLE UNDOSTEPS (\n"
                       "  PID INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL,\n"
                       "  KIND CHAR(1) NOT NULL,\n"
                       "  TARGET INTEGER,\n"
                       "  DBUSER VARCHAR(63),\n"
                       "  OSUSER VARCHAR(255),\n"
                       "  MADEAT TIMESTAMP NOT NULL,\n"
                       "  TITLE VARCHAR(300) NOT NULL,\n"
                       "  STATE CHAR(1) NOT NULL,\n"
                       "  UNDONEBY INTEGER,\n"
                       "  CONSTRAINT PK_UNDOSTEPS PRIMARY KEY (PID))"),
        QStringLiteral("CREATE INDEX IX_UNDOSTEPS_USER ON UNDOSTEPS (DBUSER, OSUSER, STATE)"),
        QStringLiteral("ALTER TABLE AUDITLOG ADD STEPID INTEGER"),
        QStringLiteral("CREATE INDEX IX_AUDITLOG_STEP ON AUDITLOG (STEPID)"),
        auditTrigger("PURSELOG", kJournalColumns, QLatin1String(kPeriodLockDeclarations),
                     QLatin1String(kPeriodLockCheck), true),
        auditTrigger("ACCOUNTS", kAccountColumns, QString(), QString(), true),
        auditTrigger("SETTINGS", kSettingsColumns, QString(), QString(), true),
        auditTrigger("UNDOSTEPS", kUndoStepColumns, QString(), QString(), true),
    };
}

// --- Step 5: import rules -------------------------------------------------------
//
// The owner's rules for imported lines; their changes are recorded like the
// books' own rows, so they can be listed and undone.

const std::vector<AuditColumn> kImportRuleColumns = {
    { "PID", AuditColumn::Plain },         { "RULEORDER", AuditColumn::Plain },
    { "MATCHKIND", AuditColumn::Text },    { "PATTERN", AuditColumn::Text },
    { "MINAMOUNT", AuditColumn::Plain },   { "MAXAMOUNT", AuditColumn::Plain },
    { "DIRECTION", AuditColumn::Text },    { "ACCOUNTCODE", AuditColumn::Text },
    { "INCLUDESGST", AuditColumn::Plain }, { "PAYEE", AuditColumn::Text },
};

QStringList importRulesStep()
{
    return {
        QStringLiteral("create table importrules ("
                       "pid integer generated by default as identity not null, "
                       "ruleorder integer not null, "
                       "matchkind varchar(10) not null, " // CONTAINS or REGEX
                       "pattern varchar(200) not null, "
                       "minamount numeric(18,4), "
                       "maxamount numeric(18,4), "
                       "direction varchar(3) not null, " // ANY, OUT or IN
                       "accountcode varchar(20) not null, "
                       "includesgst smallint not null, "
                       "payee varchar(80), "
                       // Named, so every book has the same names whatever
                       // earlier tries of the step left.
                       "constraint pk_importrules primary key (pid))"),
        auditTrigger("IMPORTRULES", kImportRuleColumns, QString(), QString(), true),
    };
}

// --- Step 6: documents -----------------------------------------------------------
//
// Receipts and tax invoices kept with their entries. A document's row
// (DOCUMENTS, recorded like the books' own rows) names its contents, which
// live apart in DOCUMENTCONTENTS: the change record never holds the bytes, so
// contents stay when a row goes, and an undone remove or a redone attach puts
// the same row back over the same contents. An entry's documents go with it.

// ADDED is written as text: a time holds ':', which a plain value never does.
const std::vector<AuditColumn> kDocumentColumns = {
    { "DOCID", AuditColumn::Plain },    { "PID", AuditColumn::Plain },
    { "FILENAME", AuditColumn::Text },  { "MIMETYPE", AuditColumn::Text },
    { "FILESIZE", AuditColumn::Plain }, { "SHA256", AuditColumn::Text },
    { "ADDED", AuditColumn::Text },     { "CONTENTID", AuditColumn::Plain },
};

// The period lock of the document's entry (its date as the books hold it):
// no document of an entry dated in a locked period is attached or removed.
const char *const kDocumentLockDeclarations =
        "DECLARE PS DATE;\nDECLARE PE DATE;\nDECLARE PL DATE;\nDECLARE JD DATE;\n";
const char *const kDocumentLockCheck = R"(  JD = NULL;
  SELECT JRNLDATE FROM PURSELOG WHERE PID = COALESCE(NEW.PID, OLD.PID) INTO :JD;
  IF (JD IS NOT NULL) THEN
  BEGIN
    PS = NULL;
    SELECT FIRST 1 STARTDATE, ENDDATE, LODGEDON FROM PERIODS
      WHERE LOCKED = 1 AND STARTDATE <= :JD AND ENDDATE >= :JD
      INTO :PS, :PE, :PL;
    IF (PS IS NOT NULL) THEN EXCEPTION PL_PERIOD_LOCKED USING (PS, PE, PL, JD);
  END
)";

QStringList documentsStep()
{
    return {
        QStringLiteral("CREATE TABLE DOCUMENTCONTENTS ("
                       " CONTENTID INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL,"
                       " CONTENT BLOB SUB_TYPE BINARY NOT NULL,"
                       " CONSTRAINT PK_DOCUMENTCONTENTS PRIMARY KEY (CONTENTID))"),
        QStringLiteral("CREATE TABLE DOCUMENTS ("
                       " DOCID INTEGER GENERATED BY DEFAULT AS IDENTITY NOT NULL,"
                       " PID INTEGER NOT NULL,"
                       " FILENAME VARCHAR(255) NOT NULL,"
                       " MIMETYPE VARCHAR(100) NOT NULL,"
                       " FILESIZE BIGINT NOT NULL,"
                       " SHA256 VARCHAR(64) NOT NULL,"
                       " ADDED TIMESTAMP NOT NULL,"
                       " CONTENTID INTEGER NOT NULL,"
                       " CONSTRAINT PK_DOCUMENTS PRIMARY KEY (DOCID),"
                       " CONSTRAINT FK_DOCUMENTS_ENTRY FOREIGN KEY (PID)"
                       " REFERENCES PURSELOG (PID) ON DELETE CASCADE,"
                       " CONSTRAINT FK_DOCUMENTS_CONTENT FOREIGN KEY (CONTENTID)"
                       " REFERENCES DOCUMENTCONTENTS (CONTENTID))"),
        auditTrigger("DOCUMENTS", kDocumentColumns, QLatin1String(kDocumentLockDeclarations),
                     QLatin1String(kDocumentLockCheck), true, "DOCID"),
    };
}

// A program killed while committing a step leaves the pages the engine had
// already given the step's new tables, listed (outside any transaction) under
// table numbers that no table has. The step run again gets the same numbers,
// finds those pages and cannot make its keys, so the books could never be
// upgraded. Spare tables made at those numbers take the pages over, and
// dropping them frees the pages. Returns true when there was anything to free.
bool freeStaleTablePages(TIBODatabase &db, const TransactionOptions &o)
{
    auto scalar = [&db](const QString &sql) {
        TIBOQuery q(&db);
        q.setSQL(sql);
        q.Open();
        const FieldRef n = q.FieldByName(QStringLiteral("N"));
        return q.IsEmpty() || n.IsNull() ? qint64(-1) : n.AsInt64();
    };
    qint64 stale = -1, next = -1, spares = -1;
    try {
        stale = scalar(QStringLiteral(
                "select max(p.rdb$relation_id) as n from rdb$pages p where not exists "
                "(select 1 from rdb$relations r where r.rdb$relation_id = p.rdb$relation_id)"));
        next = scalar(QStringLiteral("select rdb$relation_id as n from rdb$database"));
        spares = scalar(QStringLiteral(
                "select count(*) as n from rdb$relations where rdb$relation_name starting with "
                "'UPGRADE_SPARE_'"));
    } catch (const DatabaseError &) {
        // A user the server does not let read the engine's own tables: the
        // step runs as it is and says what stops it, if anything does.
        return false;
    }
    const qint64 needed = stale >= next && next >= 0 ? stale - next + 1 : 0;
    if (needed <= 0 && spares <= 0)
        return false;
    if (needed > 0) {
        Transaction tr(db, o);
        for (qint64 i = 1; i <= qMin<qint64>(needed, 1000); ++i)
            tr.execute(QStringLiteral("CREATE TABLE UPGRADE_SPARE_%1 (X INTEGER)").arg(i));
        tr.Commit();
    }
    QStringList names;
    {
        TIBOQuery q(&db);
        q.setSQL(QStringLiteral("select trim(rdb$relation_name) as n from rdb$relations where "
                                "rdb$relation_name starting with 'UPGRADE_SPARE_'"));
        q.Open();
        while (!q.Eof()) {
            names << q.FieldByName(QStringLiteral("N")).AsString();
            q.Next();
        }
    }
    Transaction tr(db, o);
    for (const QString &name : std::as_const(names))
        tr.execute(QStringLiteral("DROP TABLE ") + name);
    tr.Commit();
    return true;
}

} // namespace

const std::vector<SchemaStep> &schemaSteps()
{
    static const std::vector<SchemaStep> steps = {
        // 1: books made before this carry no version; this step gives them one.
        { 1, QStringLiteral("the books carry their schema version"), {} },
        // 2: every insert, update and delete of the three tables is recorded by
        // triggers, whatever program or tool makes it.
        { 2, QStringLiteral("a record of every change"), changeRecordStep() },
        // 3: lodged BAS periods, their figures and entries, and the lock that
        // refuses any change to an entry dated in a locked period.
        { 3, QStringLiteral("lodged periods are locked"), lodgedPeriodsStep() },
        // 4: the steps a user can undo and redo; each change record names its step.
        { 4, QStringLiteral("undo and redo of every change"), undoStepsStep() },
        // 5: the owner's rules for imported lines, in the order they are tried.
        { 5, QStringLiteral("rules for imported lines"), importRulesStep() },
        // 6: documents (receipts, tax invoices) kept with their entries,
        // recorded and locked like the entries they belong to.
        { 6, QStringLiteral("documents kept with journal entries"), documentsStep() },
    };
    return steps;
}

// The version marker and each step's claim on the books: created by step 1,
// replaced by every later step in that step's own transaction.
QString schemaVersionStatement(int version)
{
    return QStringLiteral("CREATE OR ALTER PROCEDURE SCHEMA_VERSION RETURNS (VERSION INTEGER) AS "
                          "BEGIN VERSION = %1; SUSPEND; END")
            .arg(version);
}

int programSchemaVersion()
{
    return schemaSteps().back().version;
}

int booksSchemaVersion(TIBODatabase &db)
{
    // Read from the procedure's committed definition, never by running it:
    // the engine may run a definition another program has not committed yet.
    TIBOQuery q(&db);
    q.setSQL(QStringLiteral("select cast(substring(rdb$procedure_source from 1 for 200) as "
                            "varchar(200)) as source from rdb$procedures where "
                            "rdb$procedure_name = 'SCHEMA_VERSION' and rdb$package_name is null"));
    q.Open();
    if (q.IsEmpty())
        return 0;
    static const QRegularExpression number(QStringLiteral("VERSION\\s*=\\s*(\\d+)"));
    const QRegularExpressionMatch m =
            number.match(q.FieldByName(QStringLiteral("SOURCE")).AsString());
    if (!m.hasMatch())
        throw DatabaseError(QStringLiteral("The books' schema version cannot be read."));
    return m.captured(1).toInt();
}

BooksTooNewError::BooksTooNewError(int books, int program)
    : DatabaseError(
            QStringLiteral("These books are at schema version %1, made by a newer Purselog; "
                           "this program knows books up to version %2. Open them with the "
                           "newer Purselog (or a newer purselog-admin); they were not changed.")
                    .arg(books)
                    .arg(program)),
      m_books(books),
      m_program(program)
{ }

UpgradeResult upgradeBooks(TIBODatabase &db, const std::vector<SchemaStep> &steps,
                           const UpgradeOptions &options)
{
    const int newest = steps.empty() ? 0 : steps.back().version;
    UpgradeResult result;
    result.from = booksSchemaVersion(db);
    int version = result.from;
    QElapsedTimer waited;
    waited.start();
    while (true) {
        if (version > newest)
            throw BooksTooNewError(version, newest);
        if (version == newest)
            break;
        const SchemaStep &step = steps[size_t(version)];
        Q_ASSERT(step.version == version + 1);
        try {
            TransactionOptions o;
            o.lockTimeout = int(qBound(qint64(1), qint64(options.waitForOthers.count()),
                                       qint64(kStepLockTimeout)));
            freeStaleTablePages(db, o);
            Transaction tr(db, o);
            // First the claim: another program at the same step waits here.
            tr.execute(schemaVersionStatement(step.version));
            for (const QString &sql : step.statements)
                tr.execute(sql);
            tr.Commit();
            ++result.stepsRun;
            version = step.version;
            continue;
        } catch (const DatabaseError &e) {
            // The step's transaction is rolled back; see what the books say now.
            int now = version;
            try {
                now = booksSchemaVersion(db);
            } catch (const DatabaseError &) {
                throw UpgradeError(
                        QStringLiteral("The books could not be upgraded to %1: %2\nThe step was "
                                       "undone; the books are still at version %3.")
                                .arg(describeStep(step), e.message())
                                .arg(version),
                        version);
            }
            if (now > version) { // another program has done it meanwhile
                version = now;
                continue;
            }
            if (e.lockConflict()) {
                if (waited.elapsed() / 1000 >= options.waitForOthers.count())
                    throw DatabaseError(
                            QStringLiteral(
                                    "The books are being upgraded by another program, which has "
                                    "not finished after %1 seconds. Try again in a moment; the "
                                    "books were not changed by this program.")
                                    .arg(options.waitForOthers.count()),
                            false, true);
                if (options.waiting)
                    options.waiting(QStringLiteral("The books are being upgraded to %1 by "
                                                   "another program; waiting for it to finish.")
                                            .arg(describeStep(step)));
                QThread::msleep(100);
                continue;
            }
            throw UpgradeError(QStringLiteral("The books could not be upgraded to %1: %2\nThe "
                                              "step was undone; the books are still at version "
                                              "%3.")
                                       .arg(describeStep(step), e.message())
                                       .arg(version),
                               version);
        }
    }
    result.to = version;
    return result;
}

void bringBooksUpToDate(TIBODatabase &db)
{
    const int version = booksSchemaVersion(db);
    if (version == programSchemaVersion())
        return;
    if (version > programSchemaVersion())
        throw BooksTooNewError(version, programSchemaVersion());
    upgradeBooks(db, schemaSteps());
}
