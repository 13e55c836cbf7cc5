#pragma once

#include "platform/language.h"
#include "platform/ports.h"

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace velmora {

// The title of the error display, and the application's name.
inline constexpr const char* kApplicationTitle = "Velmora";

// Message boxes for the engine: OK only, no icon, the caption as title.
// - Owner::MainWindow: modal, parented to the window, which it blocks.
// - Owner::None: parented to the window but not modal; a local event loop waits for it, so the
//   window stays usable and the engine goes on only once the box is dismissed.
class QtMessages : public MessagePort
{
public:
    explicit QtMessages(QWidget* window) : m_window(window) { }

    using MessagePort::show;
    // The detail goes under the text, as the box's informative text.
    void show(MessageId text, std::string_view caption, Owner owner, std::string_view detail) override;
    // The error display for an exception that escaped a handler: the text under the
    // application's title with an error icon, modal.
    void showError(const QString& text);
    // The next box shown carries `text` under its "Show details" button, selectable: a list too
    // long for the detail line.
    void setNextDetails(const QString& text) { m_nextDetails = text; }
    // Shows a box the window made itself (one with buttons of its own), as the engine's boxes
    // are shown: whileOpen hears of it. Returns once it is answered.
    void ask(QMessageBox& box) { wait(box, Owner::MainWindow); }

    // Called with every box once it is open, from inside the loop that waits for it: what a user
    // does before answering. Tests observe and answer boxes through it.
    std::function<void(QMessageBox& box, Owner owner)> whileOpen;

private:
    void wait(QMessageBox& box, Owner owner);

    QWidget* m_window;
    QString m_nextDetails;
};

// Speaks `language` from now on: for English, the built-in translation of the window's and the
// engine's texts (:/i18n/velmora_en.qm) is installed in the application; Japanese, the language
// the texts are written in, takes it out. Windows built after the call show the language. Needs
// a QCoreApplication; false when the translation could not be loaded.
bool installLanguage(Language language);
// The language installed last; Japanese before any.
Language installedLanguage();

// The engine's texts through the translators installed in the application, as the window's own
// texts are. Called once the translators are in, before a run.
void translateEngineTexts();

} // namespace velmora
