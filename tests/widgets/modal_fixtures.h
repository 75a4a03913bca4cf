#pragma once

#include "widget_fixtures.h"
#include "animation_seek.h"

#include "support/run_task.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <memory>

// The result of a modal entry point that the test keeps running while it plays the user.
template <typename T>
struct Outcome {
    bool done = false;
    T value{};
};

template <typename T>
std::shared_ptr<Outcome<T>> watch(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> work, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<> {
        out->value = co_await std::move(work);
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

inline std::shared_ptr<Outcome<bool>> watch(QCoro::Task<> task) {
    auto outcome = std::make_shared<Outcome<bool>>();
    [](QCoro::Task<> work, std::shared_ptr<Outcome<bool>> out) -> QCoro::Task<> {
        co_await std::move(work);
        out->value = true;
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

template <typename T>
bool settled(const std::shared_ptr<Outcome<T>>& outcome) {
    return test::waitUntil([&] { return outcome->done; }, std::chrono::seconds(5));
}

// The barrier of `route` as assistive technology sees it: the button among its children.
inline QAccessibleInterface* barrierOf(QWidget* route) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(route);
    for (int i = 0; face && i < face->childCount(); ++i)
        if (QAccessibleInterface* child = face->child(i); child && child->role() == QAccessible::Button) return child;
    return nullptr;
}

// A shown, active window with one button on its page, for modal elements to open over.
struct ModalWindow {
    ModalWindow(int width = 800, int height = 600) {
        auto* layout = new QVBoxLayout(&window);
        page = new QPushButton(QStringLiteral("Page"), &window);
        layout->addWidget(page);
        layout->addStretch();
        window.resize(width, height);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    QWidget window;
    QPushButton* page;
};
