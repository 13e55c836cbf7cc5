// Where the window opens, on the screens the offscreen platform is given (ui.placement.*): at its
// usual place where it fits the screen that holds the pointer, else inside that screen's
// available area, with the size its layout needs.

#include "ui_test_support.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace velmora::uitest;

class PlacementTest : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenNotices(); }
    void init() { m_folder = std::make_unique<StartFolder>(); }
    void cleanup() { closeAll(); }

    void opensOnTheScreenOfThePointer()
    {
        // The screens the test was given, as the window sees them (QT_SCALE_FACTOR applied).
        QStringList screens;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            screens << QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
        }
        QCOMPARE(screens.join(u' '), qEnvironmentVariable("VELMORA_TEST_SCREENS"));

        for (QScreen* screen : QGuiApplication::screens()) {
            QCursor::setPos(screen->geometry().center());
            if (QGuiApplication::screenAt(QCursor::pos()) != screen)
                QSKIP("the platform does not move the pointer");
            m_form = openWindow();
            const QRect area = screen->availableGeometry();
            const QRect usual(screen->geometry().topLeft() + QPoint(189, 107), m_form->frameGeometry().size());
            QCOMPARE(m_form->size(), QSize(656, 236));
            if (area.contains(usual)) {
                QCOMPARE(m_form->frameGeometry(), usual);
            } else {
                QVERIFY2(area.contains(m_form->frameGeometry()),
                         qPrintable(QStringLiteral("%1: %2,%3 %4x%5 in %6x%7")
                                        .arg(screen->name())
                                        .arg(m_form->frameGeometry().x())
                                        .arg(m_form->frameGeometry().y())
                                        .arg(m_form->frameGeometry().width())
                                        .arg(m_form->frameGeometry().height())
                                        .arg(area.width())
                                        .arg(area.height())));
                QVERIFY(m_form->frameGeometry().right() == area.right() || m_form->x() == area.x());
            }

            // Grown for the graph, the window stays on the screen where the screen is tall
            // enough for it, and keeps its size where not.
            choose(*m_form, "RadioButton_Histgram");
            QCOMPARE(m_form->size(), QSize(656, 656));
            if (area.height() >= m_form->frameGeometry().height())
                QVERIFY2(area.contains(m_form->frameGeometry()), qPrintable(screen->name()));
            else
                QCOMPARE(m_form->frameGeometry().top(), area.top());
            m_form.reset();
        }
    }

private:
    static void choose(QWidget& form, const char* button)
    {
        QTest::mouseClick(control(form, button), Qt::LeftButton, {}, QPoint(4, 8));
    }
};

QTEST_MAIN(PlacementTest)
#include "placement_test.moc"
