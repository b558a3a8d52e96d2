// TForm1: the generator's main window. A title line, a body text, two font
// buttons, the layout choice (kept between runs) and the generate button; a
// link label to the maker's web page.
#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <optional>

#include "generator/TextPdfGenerator.h"

class QComboBox;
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
    // The generation itself, replaceable the same way (GenerateTextPdf).
    using TGenerator = std::function<TGenerateResult(const TGenerateRequest&)>;
    void SetSaveDialog(TSaveDialog d) { fSaveDialog = std::move(d); }
    void SetFontDialog(TFontDialog d) { fFontDialog = std::move(d); }
    void SetMessageBox(TMessageBox m) { fMessageBox = std::move(m); }
    void SetGenerator(TGenerator g) { fGenerator = std::move(g); }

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
    QComboBox* ComboLayout;  // 默认版式 (parts), 书籍版式 (book)

    const TGeneratorFont& TitleFont() const { return fTitleFont; }
    const TGeneratorFont& BodyFont() const { return fBodyFont; }
    // The layout chosen; a change is saved in the settings at once and read
    // by the next window.
    TGeneratorLayout Layout() const;
    void SetLayout(TGeneratorLayout layout);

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
    void ApplyFont(QWidget* w, QWidget* button, const TGeneratorFont& f);
    void SaveLayout();

    TGeneratorFont fTitleFont;
    TGeneratorFont fBodyFont;
    QString fLastFileName;
    TSaveDialog fSaveDialog;
    TFontDialog fFontDialog;
    TMessageBox fMessageBox;
    TGenerator fGenerator;
};

// The window's settings (QSettings, the user's scope).
QString SettingsOrganization();
QString SettingsApplication();

// A widget font showing a family through the font layer's stand-ins.
QFont DisplayFont(const std::u16string& family, int pixelHeight);

}  // namespace qel
