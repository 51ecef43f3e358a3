// Modal runs wait in a nested Qt event loop; a Qt event posted before the run answers it.
// Message dialogs are Qt message boxes with the requested type, buttons and caption.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "tests/platform/qt/QtFixture.h"
#include "tests/platform/vcl/SampleForm.h"

namespace {

using namespace vcl;

class ModalTest : public QtTest {
 protected:
  // Posts a key to the window of the innermost modal run, once that run waits.
  void PostKeyToModalWindow(Qt::Key key, std::function<void()> before = {}) {
    QTimer::singleShot(0, [this, key, before] {
      if (before) before();
      ASSERT_FALSE(app.ModalForms().empty());
      TCustomForm* modal = app.ModalForms().back();
      TWinControl* focused = modal->FocusedControl();
      QCoreApplication::postEvent(widgets.WidgetOf(*focused),
                                  new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    });
  }
  // Answers the next message box with `button` once it is shown, records what it showed,
  // then runs `after`.
  void AnswerMessageBox(QMessageBox::StandardButton button, std::function<void()> after = {},
                        int attempts = 100) {
    QTimer::singleShot(attempts == 100 ? 0 : 10, [this, button, after, attempts] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) {
        ASSERT_GT(attempts, 0) << "no message box was shown";
        return AnswerMessageBox(button, after, attempts - 1);
      }
      shown.push_back(
          {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->font()});
      QTest::mouseClick(box->button(button), Qt::LeftButton);
      if (after) after();
    });
  }
  struct Shown {
    QString caption, text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QFont font;
  };
  std::vector<Shown> shown;
};

TEST_F(ModalTest, EscapePostedToTheDialogCancelsItsModalRun) {
  core::Owned<sample::TSampleDialog> dialog(Create<sample::TSampleDialog>(&app));
  PostKeyToModalWindow(Qt::Key_Escape);
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_FALSE(widgets.WidgetOf(*dialog)->isVisible());
}

TEST_F(ModalTest, TypedValueAndEnterEndTheRunWithOk) {
  core::Owned<sample::TSampleDialog> dialog(Create<sample::TSampleDialog>(&app));
  PostKeyToModalWindow(Qt::Key_Return, [this] {
    TWinControl* edit = app.ModalForms().back()->FocusedControl();
    QTest::keyClicks(widgets.WidgetOf(*edit), "7");
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(dialog->edValue->Text(), "7");
}

// The close query of the dialog refuses an empty value with a message box; the run goes on
// until the user cancels.
TEST_F(ModalTest, CloseQueryMessageBoxInsideTheModalRun) {
  core::Owned<sample::TSampleDialog> dialog(Create<sample::TSampleDialog>(&app));
  PostKeyToModalWindow(Qt::Key_Return, [this] {
    AnswerMessageBox(QMessageBox::Ok, [this] { PostKeyToModalWindow(Qt::Key_Escape); });
  });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Value required");
  EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
  EXPECT_EQ(shown[0].buttons, QMessageBox::Ok);
}

TEST_F(ModalTest, MessageDialogsShowTypeButtonsAndCaption) {
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    QMessageBox::StandardButton answer;
    TModalResult result;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons shownButtons;
  } cases[] = {
      {TMsgDlgType::mtConfirmation, mbYesNo, QMessageBox::No, mrNo, QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No},
      {TMsgDlgType::mtWarning, mbYesNoCancel, QMessageBox::Cancel, mrCancel, QMessageBox::Warning,
       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
      {TMsgDlgType::mtInformation, mbOKOnly, QMessageBox::Ok, mrOk, QMessageBox::Information,
       QMessageBox::Ok},
  };
  for (const Case& c : cases) {
    shown.clear();
    AnswerMessageBox(c.answer);
    TMessageDialogRequest request;
    request.text = "保存修改吗?";
    request.type = c.type;
    request.buttons = c.buttons;
    request.caption = "Plan";
    request.fontName = "宋体";
    request.fontCharset = GB2312_CHARSET;
    EXPECT_EQ(ShowMessageDialog(request), c.result);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Plan");
    EXPECT_EQ(shown[0].text, "保存修改吗?");
    EXPECT_EQ(shown[0].icon, c.icon);
    EXPECT_EQ(shown[0].buttons, c.shownButtons);
    // The requested font, with the simplified-Chinese fallback its character set asks for.
    EXPECT_EQ(shown[0].font.families().value(0), "宋体");
    EXPECT_TRUE(shown[0].font.families().contains("WenQuanYi Zen Hei"));
  }
}

TEST_F(ModalTest, MessageBoxFlagsPickButtonsAndAnswers) {
  AnswerMessageBox(QMessageBox::Retry);
  EXPECT_EQ(MessageBox(nullptr, "Disk busy", "Backup", MB_RETRYCANCEL | MB_ICONWARNING), IDRETRY);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Backup");
  EXPECT_EQ(shown[0].buttons, QMessageBox::Retry | QMessageBox::Cancel);
}

}  // namespace
