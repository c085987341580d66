#include "EntryTest.h"
#include <QtTest>
class TestEntryEditor : public QObject { Q_OBJECT };
QObject *NewEntryEditorTest() { return new TestEntryEditor; }
#include "test_entry_editor.moc"
