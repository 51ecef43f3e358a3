#pragma once
// A fresh application on the Qt widget set (offscreen) with the Qt dialog service, and the
// helpers tests use to find the native widget of a control and to act on it with real Qt
// events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtWidgetSet.h"
#include "platform/vcl/Forms.h"

class QtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qtws::EnsureQtApplication();
  }

  QtTest() { qtws::InstallQtDialogs(app); }

  // The native widget of a control, as the given Qt class; fails the test when missing.
  template <class W = QWidget>
  W* Native(const vcl::TControl& control) {
    W* widget = qobject_cast<W*>(widgets.WidgetOf(control));
    EXPECT_NE(widget, nullptr) << "no " << W::staticMetaObject.className() << " for "
                               << control.Name();
    return widget;
  }
  // Delivers what Qt has pending (posted events, deleted widgets) and the model's messages.
  void Settle() {
    app.ProcessMessages();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  vcl::TApplication app{std::make_unique<qtws::TQtWidgetSet>()};
  qtws::TQtWidgetSet& widgets = static_cast<qtws::TQtWidgetSet&>(app.WidgetSet());
};
