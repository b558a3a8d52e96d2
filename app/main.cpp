// The generator's desktop window.
#include <QApplication>

#include "app/Unit1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qel::TForm1 form;
    form.show();
    return app.exec();
}
