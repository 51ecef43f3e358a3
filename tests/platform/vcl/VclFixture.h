#pragma once
// A fresh application on the null widget set with a scripted dialog service and a user
// driver, for every test.
#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/NullWidgetSet.h"
#include "platform/vcl/testing/EventTrace.h"
#include "platform/vcl/testing/ScriptedDialogs.h"
#include "platform/vcl/testing/UserDriver.h"

class VclTest : public ::testing::Test {
 protected:
  vcl::TApplication app;
  vcl::testing::TScriptedDialogs& dialogs = vcl::testing::TScriptedDialogs::Install(app);
  vcl::testing::TUserDriver driver{app};
  vcl::TNullWidgetSet& widgets = static_cast<vcl::TNullWidgetSet&>(app.WidgetSet());
};
