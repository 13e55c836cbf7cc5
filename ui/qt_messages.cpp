#include "ui/qt_messages.h"

#include <QEventLoop>
#include <QMessageBox>

namespace velmora {

namespace {
    QString fromUtf8(std::string_view text)
    {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
} // namespace

void QtMessages::show(std::string_view text, std::string_view caption, Owner owner)
{
    QMessageBox box(QMessageBox::NoIcon, fromUtf8(caption), fromUtf8(text), QMessageBox::Ok, m_window);
    wait(box, owner);
}

void QtMessages::showError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok, m_window);
    wait(box, Owner::MainWindow);
}

void QtMessages::wait(QMessageBox& box, Owner owner)
{
    if (whileOpen)
        QMetaObject::invokeMethod(
            &box, [this, &box, owner] { whileOpen(box, owner); }, Qt::QueuedConnection);
    if (owner == Owner::MainWindow) {
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        return;
    }
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    // The box closes itself on OK, Escape or its close button; each emits finished().
    loop.exec();
}

} // namespace velmora
