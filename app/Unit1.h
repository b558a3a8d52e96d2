// TForm1: the generator's main window. A title line, a body text, two font
// buttons and the generate button; a link label to the maker's web page.
#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <optional>

#include "generator/TextPdfGenerator.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qel {

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // The dialogs, replaceable for tests: the save dialog returns the chosen
    // name or nothing when cancelled; the message box shows a text.
    using TSaveDialog = std::function<std::optional<QString>()>;
    using TFontDialog = std::function<std::optional<TGeneratorFont>(const TGeneratorFont&)>;
    using TMessageBox = std::function<void(const QString& text, bool isError)>;
    void SetSaveDialog(TSaveDialog d) { fSaveDialog = std::move(d); }
    void SetFontDialog(TFontDialog d) { fFontDialog = std::move(d); }
    void SetMessageBox(TMessageBox m) { fMessageBox = std::move(m); }

    // The controls of the form, as named in its design.
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label5;
    QLineEdit* Edit1;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;

    const TGeneratorFont& TitleFont() const { return fTitleFont; }
    const TGeneratorFont& BodyFont() const { return fBodyFont; }

    // The web address Label5 opens.
    static const char* const kWebAddress;

public slots:
    void Button1Click();  // hidden demonstration
    void Button2Click();  // generate
    void Button3Click();  // title font
    void Button4Click();  // body font
    void Label5Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QString> RunSaveDialog();
    std::optional<TGeneratorFont> RunFontDialog(const TGeneratorFont& current);
    void ShowMessage(const QString& text, bool isError);
    void ApplyFont(QWidget* w, const TGeneratorFont& f);

    TGeneratorFont fTitleFont;
    TGeneratorFont fBodyFont;
    QString fLastFileName;
    TSaveDialog fSaveDialog;
    TFontDialog fFontDialog;
    TMessageBox fMessageBox;
};

// A widget font showing a family through the font layer's stand-ins.
QFont DisplayFont(const std::u16string& family, int pixelHeight);

}  // namespace qel
