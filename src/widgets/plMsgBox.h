#pragma once
// The real message box behind ShowMsg, and the seam for file dialogs.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Makes ShowMsg show a QMessageBox (the program calls this once at start-up).
void InstallMessageBoxHandler();
struct ShowMsgCall;
// Shows the box for one ShowMsg call and returns its answer (the handler the
// line above installs).
int ShowMessageBox(const ShowMsgCall &c);

struct FileDialogRequest
{
    enum Mode { Open, Save, OpenMany } mode = Open;
    QString title;
    QString folder; // initial folder
    QString fileName; // proposed name (Save)
    QString defaultSuffix;
    QString filter; // Qt form: "Backup Zip file (*.zip)"
    bool confirmOverwrite = true;
};
using FileChooser = std::function<QString(const FileDialogRequest &)>;

// An empty result means the user cancelled. Tests replace the chooser.
QString ChooseFile(const FileDialogRequest &r, QWidget *parent = nullptr);
// Several existing files at once (mode OpenMany); none when cancelled. A
// chooser answers with the paths separated by NUL characters, which no path holds.
QStringList ChooseFiles(const FileDialogRequest &r, QWidget *parent = nullptr);
void SetFileChooser(FileChooser chooser);

// The pictures of the button image list, by index: 0 add, 1 delete, 2 edit,
// 3 copy, 4 exit, 5 first, 6 last, 7 next, 8 previous, 9 print,
// 10 account list, 11 clear, 12 load.
class QIcon;
QIcon PurselogImage(int index);
