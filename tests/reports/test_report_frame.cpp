// placeholder
#include <QtTest>
class TestReportFrame : public QObject { Q_OBJECT };
QTEST_MAIN(TestReportFrame)
#include "test_report_frame.moc"
