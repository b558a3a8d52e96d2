// The generator's desktop window.
#include <QApplication>

#include "app/Unit1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The desktop entry the window belongs to (its icon and name in the shell).
    QGuiApplication::setDesktopFileName("org.qelpdf.textpdf");
    qel::TForm1 form;
    form.show();
    return app.exec();
}
