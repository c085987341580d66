#pragma once
// The About box: program and data versions and the maker's lines.

#include <QDialog>

class QLabel;

class TAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TAbout(QWidget *owner = nullptr);
    QLabel *LabelProgVersion = nullptr;
    QLabel *LabelDataVersion = nullptr;

    void FormActivate();

protected:
    void showEvent(QShowEvent *e) override;
    bool event(QEvent *e) override;
};
