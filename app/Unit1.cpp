/*
 * Builds a fixed-size window by hand and turns what the user enters into a PDF request.
 * Button2Click is the main path: it asks for a file name, copies the two texts, fonts and layout
 * into a TGenerateRequest, runs the generator and reports the result. The title and body fonts
 * live in fTitleFont and fBodyFont; the font buttons change them through RunFontDialog, and
 * ApplyFont shows the result in the edit controls. Each dialog, the message box and the generator
 * first look for a replacement function and use the real one when none is set. The layout choice
 * goes to QSettings whenever the combo box changes.
 */
#include "app/Unit1.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <cmath>

#include "generator/MissingCharacters.h"
#include "platform/fonts/FontAliases.h"

namespace qel {

const char* const TForm1::kWebAddress = "https://songyan.example/";

namespace {

// The length is passed along, so the text may hold a NUL and needs no terminator.
QString FromU16(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// QString's 16-bit units are reread as char16_t; no conversion takes place, and surrogate pairs
// stay as they are.
std::u16string ToU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

// The characters no installed font has, the first few by name, and the
// font packages that have them.
QString MissingCharactersText(const std::u32string& chars) {
    constexpr size_t kShown = 5;
    QStringList named;
    for (size_t i = 0; i < chars.size() && i < kShown; ++i) {
        const char32_t c = chars[i];
        named << QStringLiteral("“%1”(U+%2)")
                     .arg(QString::fromUcs4(&c, 1), QString::number(uint32_t(c), 16).toUpper().rightJustified(4, u'0'));
    }
    QString text = QStringLiteral("没有已安装的字体能显示这些字符：%1").arg(named.join(QStringLiteral("、")));
    // The number is the total, not the remainder: for seven characters, five are named and the
    // text then says 等 7 个字符.
    if (chars.size() > kShown) text += QStringLiteral("等 %1 个字符").arg(chars.size());
    text += QStringLiteral("。");
    // Either emoji package will do.
    QString packages;
    for (const std::string& p : FontPackagesFor(chars)) {
        // FontPackagesFor puts fonts-symbola directly after fonts-noto-color-emoji, so there is a
        // name before this “或”, and it joins those two as alternatives.
        if (p == "fonts-symbola")
            packages += QStringLiteral(" 或 ");
        else if (!packages.isEmpty())
            packages += QStringLiteral("、");
        packages += QString::fromStdString(p);
    }
    if (!packages.isEmpty()) text += QStringLiteral("安装字体包 %1 可以显示它们。").arg(packages);
    return text;
}

// VCL font height in pixels of a size in points at 96 pixels per inch.
int PixelsOf(double points) { return int(std::lround(points * 96 / 72)); }

const char* const kLayoutKey = "layout";

// A size as the font buttons' tips show it: 14, 10.5.
QString PointsText(double points) { return QString::number(points, 'g', 4); }

// Returned as a temporary built in the caller's expression, since a QSettings cannot be copied. It
// dies at the end of that statement, and its destructor writes any change out.
QSettings Settings() { return QSettings(SettingsOrganization(), SettingsApplication()); }

}  // namespace

// These two names locate the stored settings; with either one changed, a layout saved earlier is
// no longer found.
QString SettingsOrganization() { return QStringLiteral("songyan"); }
QString SettingsApplication() { return QStringLiteral("textpdf-window"); }

// A family with an alias is shown by the alias's first target, any other under its own name. The
// result is for widgets; the TGeneratorFont sent to the generator keeps the original name.
QFont DisplayFont(const std::u16string& family, int pixelHeight) {
    QString name = FromU16(family);
    if (const TFontAlias* alias = FindFontAlias(family); alias && !alias->Targets.empty())
        name = QString::fromStdString(alias->Targets.front());
    QFont f(name);
    f.setPixelSize(pixelHeight);
    return f;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("松岩云舟文字PDF生成工具"));
    setFixedSize(635, 626);
    setFont(DisplayFont(u"Tahoma", 11));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));  // clBtnFace
    setPalette(pal);

    // Set before the first ApplyFont calls below, which read them.
    fTitleFont = {u"黑体", 14, 0, 0, 134};
    fBodyFont = {u"宋体", 14, 0, 0, 134};

    auto place = [](QWidget* w, int x, int y, int width, int height) { w->setGeometry(x, y, width, height); };
    Label2 = new QLabel(QStringLiteral("标题"), this);
    place(Label2, 256, 8, 24, 13);
    Edit1 = new QLineEdit(this);
    place(Edit1, 16, 39, 489, 27);
    Button3 = new QPushButton(QStringLiteral("标题字体"), this);
    place(Button3, 542, 32, 72, 41);
    ApplyFont(Edit1, Button3, fTitleFont);
    Label3 = new QLabel(QStringLiteral("正文"), this);
    place(Label3, 256, 96, 24, 13);
    Memo1 = new QPlainTextEdit(this);
    place(Memo1, 16, 128, 520, 345);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button4 = new QPushButton(QStringLiteral("正文字体"), this);
    place(Button4, 542, 280, 72, 41);
    ApplyFont(Memo1, Button4, fBodyFont);
    Button2 = new QPushButton(QStringLiteral("生成PDF"), this);
    place(Button2, 200, 492, 145, 65);
    ComboLayout = new QComboBox(this);
    // Each item carries the layout's name as data. The same name is stored in the settings, so the
    // visible captions can change without affecting SetLayout, Layout or a saved choice.
    ComboLayout->addItem(QStringLiteral("默认版式"),
                         QString::fromLatin1(GeneratorLayoutName(TGeneratorLayout::glParts)));
    ComboLayout->addItem(QStringLiteral("书籍版式"),
                         QString::fromLatin1(GeneratorLayoutName(TGeneratorLayout::glBook)));
    place(ComboLayout, 362, 510, 110, 28);
    // Starts at glParts, the layout that stands when the parse sets nothing, for instance on a
    // first run without a stored value.
    TGeneratorLayout saved = TGeneratorLayout::glParts;
    ParseGeneratorLayout(Settings().value(QLatin1String(kLayoutKey)).toString().toStdString(), saved);
    SetLayout(saved);
    Button1 = new QPushButton(QStringLiteral("生成PDF带图片"), this);
    place(Button1, 8, 479, 105, 57);
    Button1->hide();
    Label1 = new QLabel(QStringLiteral("已修正PDF引擎的源代码，中文可以正常显示"), this);
    place(Label1, 152, 555, 360, 19);
    Label1->setFont(DisplayFont(u"黑体", 19));
    Label1->hide();
    // The text is built from kWebAddress, which Label5Click opens too, so the address shown and
    // the one visited stay the same.
    Label5 =
        new QLabel(QString::fromLatin1(kWebAddress) + QStringLiteral(" 松岩云舟软件工作室  专业定制各类软件"), this);
    place(Label5, 40, 598, 359, 20);
    QFont linkFont = DisplayFont(u"微软雅黑", 14);
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    QPalette linkPal = Label5->palette();
    linkPal.setColor(QPalette::WindowText, QColor(0, 0, 0x80));  // navy
    Label5->setPalette(linkPal);
    Label5->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; eventFilter watches its mouse events instead.
    Label5->installEventFilter(this);

    // Tab order: Button1, Memo1, Button2, ComboLayout, Edit1, Button3, Button4.
    setTabOrder(Button1, Memo1);
    setTabOrder(Memo1, Button2);
    setTabOrder(Button2, ComboLayout);
    setTabOrder(ComboLayout, Edit1);
    setTabOrder(Edit1, Button3);
    setTabOrder(Button3, Button4);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    // Connected after the items are added and SetLayout has run, so that filling the box and
    // restoring the choice do not write to the settings.
    connect(ComboLayout, &QComboBox::currentIndexChanged, this, [this] { SaveLayout(); });
}

TGeneratorLayout TForm1::Layout() const {
    TGeneratorLayout layout = TGeneratorLayout::glParts;
    ParseGeneratorLayout(ComboLayout->currentData().toString().toStdString(), layout);
    return layout;
}

// A layout the box does not list gives index -1 and leaves the selection alone. A real change of
// index emits currentIndexChanged, so a call from outside is saved just like the user's choice.
void TForm1::SetLayout(TGeneratorLayout layout) {
    int i = ComboLayout->findData(QString::fromLatin1(GeneratorLayoutName(layout)));
    if (i >= 0) ComboLayout->setCurrentIndex(i);
}

void TForm1::SaveLayout() {
    Settings().setValue(QLatin1String(kLayoutKey), QString::fromLatin1(GeneratorLayoutName(Layout())));
}

void TForm1::ApplyFont(QWidget* w, QWidget* button, const TGeneratorFont& f) {
    button->setToolTip(QStringLiteral("%1 %2 磅").arg(FromU16(f.Name), PointsText(f.Size)));
    QFont font = DisplayFont(f.Name, PixelsOf(f.Size));
    font.setBold(f.Style & 1);
    font.setItalic(f.Style & 2);
    font.setUnderline(f.Style & 4);
    font.setStrikeOut(f.Style & 8);
    w->setFont(font);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label5 && event->type() == QEvent::MouseButtonRelease) {
        Label5Click();
        // True ends the handling here: the label itself does not receive this release.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

std::optional<QString> TForm1::RunSaveDialog() {
    if (fSaveDialog) return fSaveDialog();
    QFileDialog dlg(this);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilter(QStringLiteral("*.pdf (*.pdf)"));
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Offers the name accepted last time in this window. A cancelled dialog returns before the
    // assignment below and leaves it unchanged.
    if (!fLastFileName.isEmpty()) dlg.selectFile(fLastFileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    fLastFileName = dlg.selectedFiles().front();
    return fLastFileName;
}

std::optional<TGeneratorFont> TForm1::RunFontDialog(const TGeneratorFont& current) {
    if (fFontDialog) return fFontDialog(current);
    bool ok = false;
    QFont initial = DisplayFont(current.Name, PixelsOf(current.Size));
    initial.setFamily(FromU16(current.Name));
    // The dialog shows and returns points, fractions included.
    initial.setPointSizeF(current.Size);
    QFont chosen = QFontDialog::getFont(&ok, initial, this);
    if (!ok) return std::nullopt;
    // Starting from the current font keeps the fields the dialog does not offer, such as CharSet.
    TGeneratorFont f = current;
    f.Name = ToU16(chosen.family());
    // Qt reports a point size of -1 for a font sized in pixels; the pixels are then converted
    // back, 14 pixels giving 10.5 points.
    f.Size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pixelSize() * 72.0 / 96;
    f.Style = uint8_t((chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) | (chosen.underline() ? 4 : 0) |
                      (chosen.strikeOut() ? 8 : 0));
    return f;
}

void TForm1::ShowMessage(const QString& text, bool isError) {
    if (fMessageBox) {
        fMessageBox(text, isError);
        return;
    }
    QMessageBox box(isError ? QMessageBox::Critical : QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::Button2Click() {
    std::optional<QString> name = RunSaveDialog();
    if (!name) return;
    TGenerateRequest req;
    req.Title = ToU16(Edit1->text());
    req.TitleFont = fTitleFont;
    QString body = Memo1->toPlainText();
    // The memo separates lines with a single line feed; the request carries CR LF, so "a\nb"
    // becomes "a\r\nb".
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    req.Body = ToU16(body);
    req.BodyFont = fBodyFont;
    // The name is completed here rather than in the dialog, so a replacement save dialog gets the
    // extension too. The failure message below quotes this final name.
    req.FileName = EnsureFileExtension(name->toStdString(), ".pdf");
    req.Layout = Layout();
    TGenerateResult r = fGenerator ? fGenerator(req) : GenerateTextPdf(req);
    // Tested before Saved, because missing characters can be reported with or without a written
    // file; the message states which of the two happened.
    if (!r.MissingCharacters.empty())
        ShowMessage(MissingCharactersText(r.MissingCharacters) +
                        (r.Saved ? QStringLiteral("文件已生成，这些字符显示为空框。") : QStringLiteral("文件未生成。")),
                    true);
    else if (r.Saved)
        ShowMessage(QStringLiteral("生成完成"), false);
    else
        ShowMessage(QStringLiteral("无法写入文件 %1：%2")
                        .arg(QString::fromStdString(req.FileName), QString::fromStdString(r.Error)),
                    true);
}

// A cancelled dialog changes nothing. Otherwise the font is stored for the next request, and the
// title edit and the button's tip are updated to match.
void TForm1::Button3Click() {
    if (auto f = RunFontDialog(fTitleFont)) {
        fTitleFont = *f;
        ApplyFont(Edit1, Button3, fTitleFont);
    }
}

void TForm1::Button4Click() {
    if (auto f = RunFontDialog(fBodyFont)) {
        fBodyFont = *f;
        ApplyFont(Memo1, Button4, fBodyFont);
    }
}

void TForm1::Label5Click() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebAddress))); }

void TForm1::Button1Click() {
    // A relative name: the file goes to the process's current directory, without a save dialog.
    TGenerateResult r = GenerateDemonstrationPdf("图文.pdf");
    if (r.Saved)
        ShowMessage(QStringLiteral("生成完成"), false);
    else
        ShowMessage(QStringLiteral("演示文件未生成：%1").arg(QString::fromStdString(r.Error)), true);
}

}  // namespace qel
