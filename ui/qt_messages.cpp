/*
 * Puts the engine's messages and the window's own boxes on the screen, and switches the texts
 * between Japanese and English. Each box goes through wait(), which either runs it modally or
 * holds the caller in a local event loop until it is finished. One translator serves the whole
 * process, and the engine's lookups go through the same Qt translators, so both sides change
 * language together.
 */
#include "ui/qt_messages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QTranslator>

#include <utility>

namespace velmora {

namespace {
    QString fromUtf8(std::string_view text)
    {
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
} // namespace

void QtMessages::show(MessageId text, std::string_view caption, Owner owner, std::string_view detail)
{
    QMessageBox box(QMessageBox::NoIcon, fromUtf8(caption), QString::fromUtf8(msg::text(text)), QMessageBox::Ok,
                    m_window);
    if (!detail.empty()) {
        // Paths are file-system bytes, shown as the file list shows names.
        box.setInformativeText(QFile::decodeName(QByteArray(detail.data(), static_cast<qsizetype>(detail.size()))));
        box.setTextFormat(Qt::PlainText);
    }
    // The stored details are emptied as they are handed over, so one box carries them and the next
    // does not.
    if (!m_nextDetails.isEmpty())
        box.setDetailedText(std::exchange(m_nextDetails, QString()));
    wait(box, owner);
}

void QtMessages::showError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok, m_window);
    wait(box, Owner::MainWindow);
}

void QtMessages::wait(QMessageBox& box, Owner owner)
{
    // Queued because the box is not open yet: the call is delivered by the event loop started
    // below. With the box as context, a call still pending when the box is destroyed is dropped.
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

namespace {
    Language g_installed = Language::Japanese;
} // namespace

Language installedLanguage() { return g_installed; }

bool installLanguage(Language language)
{
    static QTranslator* english = nullptr;
    if (english == nullptr) {
        english = new QTranslator(QCoreApplication::instance()); // lasts as long as the application
        if (!english->load(QStringLiteral(":/i18n/velmora_en.qm")))
            return false;
    }
    // Removing a translator that was not installed only returns false, so Japanese may be asked
    // for first.
    if (language == Language::English)
        QCoreApplication::installTranslator(english);
    else
        QCoreApplication::removeTranslator(english);
    g_installed = language;
    translateEngineTexts();
    return true;
}

void translateEngineTexts()
{
    // The id is passed as translate()'s disambiguation, so equal source texts with different ids
    // can be translated differently.
    msg::installTranslation([](const char* context, const char* source, const char* id) {
        return QCoreApplication::translate(context, source, id).toStdString();
    });
}

} // namespace velmora
