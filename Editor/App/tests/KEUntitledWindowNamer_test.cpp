#include "KEUntitledWindowNamer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

TEST(KEUntitledWindowNamer, UntitledWindowsShowWithTheProgramsNameAndOthersKeepTheirs) {
    const QString before = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName("Lattix Loft");
    KEUntitledWindowNamer namer;
    qApp->installEventFilter(&namer);

    struct Case {
        const char* name;
        std::function<QWidget*(QWidget* parent)> make;
        QString title; // after showing
    };
    const Case cases[] = {
        {"an alert without a title",
         [](QWidget* parent) {
             auto* alert =
                 new QMessageBox(QMessageBox::Warning, QString(), "The message", QMessageBox::Ok, parent);
             alert->setWindowModality(Qt::WindowModal);
             return alert;
         },
         "Lattix Loft"},
        {"a titled dialog",
         [](QWidget* parent) {
             auto* dialog = new QDialog(parent);
             dialog->setWindowTitle("Open");
             return dialog;
         },
         "Open"},
        {"an untitled tool window", [](QWidget* parent) { return new QWidget(parent, Qt::Tool); },
         "Lattix Loft"},
        {"a popup menu", [](QWidget* parent) { return new QMenu(parent); }, ""},
        {"a widget inside a window", [](QWidget* parent) { return new QWidget(parent); }, ""},
    };
    QWidget owner;
    owner.setWindowTitle("Document — Lattix Loft");
    owner.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> shown(c.make(&owner));
        shown->show();
        EXPECT_EQ(shown->windowTitle(), c.title);
    }
    EXPECT_EQ(owner.windowTitle(), "Document — Lattix Loft");

    qApp->removeEventFilter(&namer);
    QGuiApplication::setApplicationDisplayName(before);
}

} // namespace
