#pragma once
// Acting on a modal dialog from inside its own event loop: the action runs once the dialog is
// shown (from the first round of the loop its exec started), on the first visible top-level
// widget of type T.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

template <class T> void WhenShown(std::function<void(T&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = dynamic_cast<T*>(w); dlg && dlg->isVisible()) {
                act(*dlg);
                return;
            }
        ADD_FAILURE() << "the dialog is not shown";
        // Nothing to act on: the loop that waits for it must still end.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
}
