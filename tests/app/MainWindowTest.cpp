/*
 * Drives a real window through its own widgets and checks what it shows, writes and remembers. The
 * fixture's bases come up first, the application and then a private settings folder, so the window
 * built after them can create widgets and read its settings. Messages land in two vectors, while
 * the save dialog, the font dialog and the generator are replaced by callbacks where a test needs
 * them. Some tests run the real generator and examine the resulting file with command-line tools;
 * others plug in a generator that just records the request or returns a made-up result.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

#include "app/Unit1.h"
#include "tests/support/TestSupport.h"

using namespace qel;

namespace {

// Built on the first call and shared by every later one, since Qt allows one application object
// per process. QApplication keeps a reference to argc and uses argv for its whole life, so both
// are static too.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Makes sure the application exists before any widget.
struct TWithApp {
    TWithApp() { App(); }
};

// The window's settings kept in a folder of the test, never the user's.
struct TWithSettings {
    TWithSettings() {
        // The path applies to QSettings objects created afterwards, so this has to run before a
        // window is built. The folder is a member and therefore already exists when this body
        // runs.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settingsDir.Path()));
    }
    qeltest::TTempDir settingsDir;
};

// Base classes are constructed in the order listed and before the members, so form finds both the
// application and the redirected settings. Destruction runs the other way, and the settings folder
// outlives form.
class MainWindow : public testing::Test, private TWithApp, protected TWithSettings {
protected:
    MainWindow() {
        // All members exist by the time this body runs, so the callback can fill the vectors
        // although they are declared after form. Both grow together: errors[i] belongs to
        // messages[i].
        form.SetMessageBox([this](const QString& text, bool isError) {
            messages.push_back(text);
            errors.push_back(isError);
        });
    }
    TForm1 form;
    std::vector<QString> messages;
    std::vector<bool> errors;
};

TEST_F(MainWindow, CaptionsAndLayout) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("松岩云舟文字PDF生成工具"));
    EXPECT_EQ(form.size(), QSize(635, 626));
    struct {
        QWidget* Control;
        QRect Geometry;
        QString Caption;
        bool Visible;
    } controls[] = {
        {form.Label2, {256, 8, 24, 13}, QStringLiteral("标题"), true},
        {form.Edit1, {16, 39, 489, 27}, QString(), true},
        {form.Button3, {542, 32, 72, 41}, QStringLiteral("标题字体"), true},
        {form.Label3, {256, 96, 24, 13}, QStringLiteral("正文"), true},
        {form.Memo1, {16, 128, 520, 345}, QString(), true},
        {form.Button4, {542, 280, 72, 41}, QStringLiteral("正文字体"), true},
        {form.Button2, {200, 492, 145, 65}, QStringLiteral("生成PDF"), true},
        {form.ComboLayout, {362, 510, 110, 28}, QString(), true},
        {form.Button1, {8, 479, 105, 57}, QStringLiteral("生成PDF带图片"), false},
        {form.Label1, {152, 555, 360, 19}, QString(), false},
        {form.Label5, {40, 598, 359, 20}, QString(), true},
    };
    // isVisible() is false for any child of a window not yet shown, so the visibility column only
    // means something after this call.
    form.show();
    for (auto& c : controls) {
        EXPECT_EQ(c.Control->geometry(), c.Geometry) << c.Control->metaObject()->className();
        EXPECT_EQ(c.Control->isVisible(), c.Visible) << c.Caption.toStdString();
        if (auto* b = qobject_cast<QPushButton*>(c.Control)) {
            EXPECT_EQ(b->text(), c.Caption);
        }
        // An empty caption in the table means a label's text is not compared here; Label5 is
        // checked by its ending below.
        if (auto* l = qobject_cast<QLabel*>(c.Control); l && !c.Caption.isEmpty()) {
            EXPECT_EQ(l->text(), c.Caption);
        }
    }
    EXPECT_TRUE(form.Label5->text().endsWith(QStringLiteral(" 松岩云舟软件工作室  专业定制各类软件")));
    EXPECT_TRUE(form.Label5->font().underline());
    EXPECT_TRUE(form.Edit1->text().isEmpty());
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    // Tab order after the hidden button: body, generate, title, the two font buttons.
    auto next = [&](QWidget* w) {
        // The focus chain is a ring that also holds the form itself and the inner widgets of the
        // combo box and the memo; their parent is not the form, so they are passed over.
        // Visibility is not tested, which is why the hidden Button1 can serve as the starting
        // point.
        do w = w->nextInFocusChain();
        while (w->parentWidget() != &form || w->focusPolicy() == Qt::NoFocus);  // skip parts and labels
        return w;
    };
    EXPECT_EQ(next(form.Button1), form.Memo1);
    EXPECT_EQ(next(form.Memo1), form.Button2);
    EXPECT_EQ(next(form.Button2), form.ComboLayout);
    EXPECT_EQ(next(form.ComboLayout), form.Edit1);
    EXPECT_EQ(next(form.Edit1), form.Button3);
    EXPECT_EQ(next(form.Button3), form.Button4);
    EXPECT_EQ(form.TitleFont().Name, u"黑体");
    EXPECT_EQ(form.BodyFont().Name, u"宋体");
    EXPECT_EQ(form.TitleFont().CharSet, 134);
    EXPECT_EQ(form.Edit1->font().pixelSize(), 19);
    ASSERT_EQ(form.ComboLayout->count(), 2);
    EXPECT_EQ(form.ComboLayout->itemText(0), QStringLiteral("默认版式"));
    EXPECT_EQ(form.ComboLayout->itemText(1), QStringLiteral("书籍版式"));
    EXPECT_EQ(form.Layout(), TGeneratorLayout::glParts);
    // A picture of the window, for people to look at.
    form.Edit1->setText(QStringLiteral("春江花月夜"));
    form.Memo1->setPlainText(QStringLiteral("春江潮水连海平，海上明月共潮生。\n滟滟随波千万里，何处春江无月明！"));
    form.grab().save(QString::fromLatin1(QEL_BINARY_DIR "/window.png"));
}

TEST_F(MainWindow, GenerateWritesThePdf) {
    qeltest::TTempDir dir;
    // The name has no extension, yet the file is looked for as out.pdf, so the window has to add
    // it.
    QString target = QString::fromStdString(dir.File("out"));
    form.SetSaveDialog([&] { return std::optional<QString>(target); });
    form.Edit1->setText(QStringLiteral("标题 Title"));
    form.Memo1->setPlainText(QStringLiteral("第一段正文。\n第二段 with Latin."));
    form.Button2->click();
    // An ASSERT rather than an EXPECT, because indexing an empty vector below would be undefined.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("生成完成"));
    EXPECT_FALSE(errors[0]);
    std::string pdf = dir.File("out.pdf");
    ASSERT_TRUE(qeltest::FileExists(pdf));
    auto check = qeltest::RunCommand("qpdf --check " + qeltest::Quote(pdf));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // The final dash sends the text to standard output. Finding the Chinese sentence there shows
    // that the glyphs map back to their characters, which a well-formed file alone would not
    // prove.
    auto text = qeltest::RunCommand("pdftotext " + qeltest::Quote(pdf) + " -");
    EXPECT_NE(text.Output.find("第一段正文"), std::string::npos) << text.Output;
}

TEST_F(MainWindow, CancellingTheSaveDialogDoesNothing) {
    qeltest::TTempDir dir;
    // An empty optional is how the dialog callback reports a cancel.
    form.SetSaveDialog([] { return std::optional<QString>(); });
    form.Button2->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(qeltest::RunCommand("ls -A " + qeltest::Quote(dir.Path())).Output, "");
}

TEST_F(MainWindow, UnwritableTargetShowsAnError) {
    qeltest::TTempDir dir;
    // Neither parent folder is created, so the file cannot be opened for writing.
    QString target = QString::fromStdString(dir.File("missing/folder/x.pdf"));
    form.SetSaveDialog([&] { return std::optional<QString>(target); });
    form.Button2->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(errors[0]);
    EXPECT_NE(messages[0], QStringLiteral("生成完成"));
    EXPECT_TRUE(messages[0].contains(target)) << messages[0].toStdString();
}

TEST_F(MainWindow, CharactersNoFontHasAreNamedAndNothingIsWritten) {
    qeltest::TTempDir dir;
    form.SetSaveDialog([&] { return std::optional<QString>(QString::fromStdString(dir.File("out.pdf"))); });
    form.Edit1->setText(QStringLiteral("标题"));
    // A private-use code point outside the BMP, held as the two units DBFF DFFD. The message must
    // name the whole code point, not its surrogates.
    form.Memo1->setPlainText(QString::fromUtf16(u"正文\U0010FFFD。"));
    form.Button2->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(errors[0]);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("U+10FFFD"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("文件未生成"))) << messages[0].toStdString();
    EXPECT_FALSE(qeltest::FileExists(dir.File("out.pdf")));
    // The packages that would help, in the window's language; a file
    // written anyway is said to be.
    form.SetGenerator([](const TGenerateRequest&) {
        // Success reported together with two missing characters: the message still counts as an
        // error, but says the file exists.
        TGenerateResult r{true, 1, {}, U"中\U0001F600", {}};
        return r;
    });
    form.Button2->click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(errors[1]);
    for (const char* part :
         {"“中”(U+4E2D)", "U+1F600", "fonts-noto-cjk、fonts-noto-color-emoji 或 fonts-symbola", "文件已生成"})
        EXPECT_TRUE(messages[1].contains(QString::fromUtf8(part))) << part << ": " << messages[1].toStdString();
}

TEST_F(MainWindow, FontButtons) {
    TGeneratorFont chosen{u"楷体", 20, 0x0000FF, 1, 134};
    // The callback refers to chosen, so assigning to it later changes what the dialog returns.
    form.SetFontDialog([&](const TGeneratorFont&) { return std::optional<TGeneratorFont>(chosen); });
    form.Button3->click();
    EXPECT_EQ(form.TitleFont().Name, u"楷体");
    EXPECT_EQ(form.TitleFont().Size, 20);
    EXPECT_TRUE(form.Edit1->font().bold());
    // A fractional size is kept as it is, shown on the button and given to the generation.
    chosen = {u"宋体", 10.5, 0, 0, 134};
    TGeneratorFont shown;
    form.SetFontDialog([&](const TGeneratorFont& current) {
        shown = current;
        return std::optional<TGeneratorFont>(chosen);
    });
    form.Button4->click();
    EXPECT_EQ(form.BodyFont().Size, 10.5);
    // 14 is 10.5 * 96 / 72, the pixel height of 10.5 points at 96 pixels per inch.
    EXPECT_EQ(form.Memo1->font().pixelSize(), 14);
    EXPECT_TRUE(form.Button4->toolTip().contains(QStringLiteral("10.5"))) << form.Button4->toolTip().toStdString();
    form.Button4->click();
    // The first click on Button4 passed the earlier font to the dialog; the second overwrote shown
    // with the font picked by the first.
    EXPECT_EQ(shown.Size, 10.5) << "the dialog opens on the size chosen";
    qeltest::TTempDir dir;
    std::optional<TGenerateRequest> sent;
    form.SetSaveDialog([&] { return std::optional<QString>(QString::fromStdString(dir.File("x.pdf"))); });
    form.SetGenerator([&](const TGenerateRequest& r) {
        sent = r;
        return TGenerateResult{true, 1, {}, {}, {}};
    });
    form.Button2->click();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->BodyFont.Size, 10.5);
    // Cancelling must leave the body font as it was.
    form.SetFontDialog([](const TGeneratorFont&) { return std::optional<TGeneratorFont>(); });
    form.Button4->click();
    EXPECT_EQ(form.BodyFont().Name, u"宋体");
}

TEST_F(MainWindow, LayoutChoiceIsUsedAndRemembered) {
    qeltest::TTempDir dir;
    std::vector<TGeneratorLayout> sent;
    // Replaces the fixture's message recorder as well, so messages stays empty in this test.
    auto watch = [&](TForm1& f) {
        f.SetMessageBox([](const QString&, bool) {});
        f.SetSaveDialog([&] { return std::optional<QString>(QString::fromStdString(dir.File("x.pdf"))); });
        f.SetGenerator([&](const TGenerateRequest& r) {
            sent.push_back(r.Layout);
            return TGenerateResult{true, 1, {}, {}, {}};
        });
    };
    watch(form);
    form.Button2->click();
    form.ComboLayout->setCurrentIndex(1);
    EXPECT_EQ(form.Layout(), TGeneratorLayout::glBook);
    form.Button2->click();
    {
        // A new window starts with the last choice.
        TForm1 next;
        watch(next);
        EXPECT_EQ(next.ComboLayout->currentText(), QStringLiteral("书籍版式"));
        next.Button2->click();
        // Changes the layout without generating: the third window must see it, while sent gains no
        // entry.
        next.SetLayout(TGeneratorLayout::glParts);
    }
    TForm1 third;
    EXPECT_EQ(third.Layout(), TGeneratorLayout::glParts);
    // Three clicks, three entries: the default, the choice made in the first window, and the same
    // choice picked up by the second.
    EXPECT_EQ(sent, (std::vector<TGeneratorLayout>{TGeneratorLayout::glParts, TGeneratorLayout::glBook,
                                                   TGeneratorLayout::glBook}));
    // The choice went to the test's settings folder.
    QSettings settings(SettingsOrganization(), SettingsApplication());
    EXPECT_TRUE(settings.fileName().startsWith(QString::fromStdString(settingsDir.Path())))
        << settings.fileName().toStdString();
    // Stored as a word, not as the index in the combo box.
    EXPECT_EQ(settings.value(QStringLiteral("layout")).toString(), QStringLiteral("parts"));
}

TEST_F(MainWindow, UnknownRememberedLayoutFallsBackToTheDefault) {
    // The temporary is destroyed at the end of the statement, which writes the value out before
    // the next window reads it. The fixture's form was built earlier, so a new window is needed.
    QSettings(SettingsOrganization(), SettingsApplication())
        .setValue(QStringLiteral("layout"), QStringLiteral("scroll"));
    TForm1 next;
    EXPECT_EQ(next.Layout(), TGeneratorLayout::glParts);
}

}  // namespace
