// velmora: the desktop window. It takes no command line and always exits with 0.

#include "ui/Unit1.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(velmora::kApplicationTitle));
    try {
        TMainForm MainForm;
        MainForm.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(velmora::kApplicationTitle), QString::fromUtf8(e.what()));
    }
    return 0;
}
