#include "EntryTest.h"
#include <QtTest>
class TestAccountsWindow : public QObject { Q_OBJECT };
QObject *NewAccountsWindowTest() { return new TestAccountsWindow; }
#include "test_accounts_window.moc"
