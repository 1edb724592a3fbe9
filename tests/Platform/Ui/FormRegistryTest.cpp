/*
 * Checks the registry that records which form owns which, apart from Qt's parent links, and in
 * what order forms were activated. TForms builds two main windows with a chain of owned tools, and
 * the tests then free forms, change owners or send activation events. The registry is one shared
 * instance, so each test's forms must be gone when it ends; the destructor of TForms sees to that.
 */
#include "Platform/Ui/FormRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Top-level windows with no Qt parent, as tool windows are.
struct TForms {
    // A QPointer turns null when its widget is destroyed, which is how the tests see what an owner
    // took with it.
    QPointer<QWidget> Main1 = new QWidget;
    QPointer<QWidget> Main2 = new QWidget;
    QPointer<QWidget> Tool = new QWidget;    // owned by Main1
    QPointer<QWidget> SubTool = new QWidget; // owned by Tool
    QPointer<QWidget> Other = new QWidget;   // owned by Main2
    TForms() {
        TFormRegistry& r = TFormRegistry::Instance();
        r.RegisterForm(Main1);
        r.RegisterForm(Main2);
        EXPECT_TRUE(r.SetFormOwner(Tool, Main1));
        EXPECT_TRUE(r.SetFormOwner(SubTool, Tool));
        EXPECT_TRUE(r.SetFormOwner(Other, Main2));
    }
    ~TForms() {
        // Freeing one frees what it owns: each pointer is read only when its turn comes.
        for (QPointer<QWidget>* w : {&Main1, &Main2, &Tool, &SubTool, &Other})
            delete w->data();
    }
};

TEST(FormRegistryOwnerTest, OwnersAreKeptApartFromQtParents) {
    TForms f;
    TFormRegistry& r = TFormRegistry::Instance();
    EXPECT_EQ(r.FormOwner(f.Tool), f.Main1.data());
    EXPECT_EQ(r.FormOwner(f.SubTool), f.Tool.data());
    EXPECT_EQ(r.FormOwner(f.Main1), nullptr);
    EXPECT_EQ(f.Tool->parentWidget(), nullptr);
    EXPECT_TRUE(f.Tool->isWindow());
    EXPECT_TRUE(r.IsOwnedBy(f.SubTool, f.Main1));
    EXPECT_FALSE(r.IsOwnedBy(f.SubTool, f.Main2));
    EXPECT_FALSE(r.IsOwnedBy(f.Main1, f.Main1));
    // Ownership is followed through the chain: SubTool belongs to Tool, yet is listed under Main1
    // after it.
    EXPECT_EQ(r.OwnedForms(f.Main1), (QList<QWidget*>{f.Tool.data(), f.SubTool.data()}));
    EXPECT_EQ(r.OwnedForms(f.Main2), (QList<QWidget*>{f.Other.data()}));
    const QList<QWidget*> open = r.OpenForms();
    for (QWidget* w : {f.Main1.data(), f.Main2.data(), f.Tool.data(), f.SubTool.data(), f.Other.data()})
        EXPECT_TRUE(open.contains(w));
}

TEST(FormRegistryOwnerTest, FreeingAnOwnerFreesWhatItOwnsThroughTheChain) {
    TForms f;
    delete f.Main1.data();
    EXPECT_TRUE(f.Tool.isNull());
    EXPECT_TRUE(f.SubTool.isNull());
    EXPECT_FALSE(f.Other.isNull());
    EXPECT_FALSE(f.Main2.isNull());
}

TEST(FormRegistryOwnerTest, AnOwnedFormFreedFirstSimplyLeaves) {
    TForms f;
    delete f.Tool.data();
    // What Tool owned goes with it; Main1 owns nothing any more and frees nothing later.
    EXPECT_TRUE(f.SubTool.isNull());
    EXPECT_TRUE(TFormRegistry::Instance().OwnedForms(f.Main1).isEmpty());
    delete f.Main1.data();
    EXPECT_FALSE(f.Other.isNull());
}

TEST(FormRegistryOwnerTest, ACycleIsRefusedAndANullOwnerEndsTheOwnership) {
    TForms f;
    TFormRegistry& r = TFormRegistry::Instance();
    // SubTool is owned by Tool and Tool by Main1, so this would close a ring. It is refused, and
    // Main1 stays without an owner.
    EXPECT_FALSE(r.SetFormOwner(f.Main1, f.SubTool));
    EXPECT_FALSE(r.SetFormOwner(f.Tool, f.Tool));
    EXPECT_EQ(r.FormOwner(f.Main1), nullptr);
    EXPECT_TRUE(r.SetFormOwner(f.Tool, nullptr));
    EXPECT_EQ(r.FormOwner(f.Tool), nullptr);
    delete f.Main1.data();
    // Tool survived because its ownership was ended before Main1 was freed.
    EXPECT_FALSE(f.Tool.isNull());
    // A new owner takes over: the old one no longer frees the form.
    EXPECT_TRUE(r.SetFormOwner(f.Other, f.Tool));
    delete f.Main2.data();
    EXPECT_FALSE(f.Other.isNull());
    delete f.Tool.data();
    EXPECT_TRUE(f.Other.isNull());
}

TEST(FormRegistryOwnerTest, AFormOwnedByAFrameIsOwnedByTheFramesWindow) {
    TForms f;
    TFormRegistry& r = TFormRegistry::Instance();
    // The frame is a Qt child of Main2, not a window. Ownership given to it counts for the window
    // around it.
    QPointer<QWidget> frame = new QWidget(f.Main2);
    QPointer<QWidget> byFrame = new QWidget;
    ASSERT_TRUE(r.SetFormOwner(byFrame, frame));
    EXPECT_TRUE(r.IsOwnedBy(byFrame, f.Main2));
    EXPECT_EQ(r.OwnedForms(f.Main2), (QList<QWidget*>{f.Other.data(), byFrame.data()}));
    // Refused as a ring too: byFrame hangs on the frame, and the frame is inside Main2.
    EXPECT_FALSE(r.SetFormOwner(f.Main2, byFrame));
    // The frame is still the direct owner: freeing it alone frees the form, while Main2 lives on.
    delete frame.data();
    EXPECT_TRUE(byFrame.isNull());
}

} // namespace

namespace {

TEST(FormRegistryActivationTest, TheFormActivatedLastComesFirst) {
    TForms f;
    TFormRegistry& r = TFormRegistry::Instance();
    for (QWidget* w : {f.Main1.data(), f.Main2.data(), f.Tool.data()})
        w->show();
    // sendEvent delivers at once, so the order is set by these calls and not by the window system.
    auto activate = [](QWidget* w) {
        QEvent e(QEvent::WindowActivate);
        QCoreApplication::sendEvent(w, &e);
    };
    activate(f.Tool);
    activate(f.Main2);
    activate(f.Main1);
    activate(f.Main2);
    QList<QWidget*> order = r.FormsByActivation();
    ASSERT_GE(order.size(), 5);
    // Activated as Tool, Main2, Main1, Main2: the repeated Main2 moves to the front instead of
    // appearing twice, which gives Main2, Main1, Tool.
    EXPECT_EQ(order.mid(0, 3), (QList<QWidget*>{f.Main2, f.Main1, f.Tool}));
    // Never activated: in the order of OpenForms.
    const QList<QWidget*> open = r.OpenForms();
    EXPECT_LT(order.indexOf(f.SubTool), order.indexOf(f.Other));
    EXPECT_EQ(open.indexOf(f.SubTool) < open.indexOf(f.Other), true);
    EXPECT_EQ(order.size(), open.size()) << "every open form once";
    // Main2 led the order, so Main1 moves up to first place.
    delete f.Main2.data();
    order = r.FormsByActivation();
    EXPECT_EQ(order.value(0), f.Main1.data()) << "a destroyed form leaves the order";
    EXPECT_FALSE(order.contains(f.Other.data())) << "and what it owned with it";
}

} // namespace
